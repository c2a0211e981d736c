/*
 * Paints the checkable rows of a QListWidget and toggles them on a click, leaving rows that fail
 * the Themed test to QStyledItemDelegate. Both paint and editorEvent start from that test.
 * CheckWidth is the measure they share: the glyph, the start of the text and the clickable strip
 * are laid out from it, so a change there moves all three together.
 */
#include "controls/themed_check_list_delegate.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "controls/theme_services.h"

namespace korvane {

namespace {

// The check-box elements: unchecked, checked, grayed; of a disabled box three further on.
int checkElement(Qt::CheckState state, bool enabled) {
    const int element = state == Qt::Checked ? 19 : state == Qt::PartiallyChecked ? 23 : 15;
    // A disabled, partially checked box gives 23 + 3 = 26.
    return enabled ? element : element + 3;
}

}  // namespace

// The list is also the QObject parent, so it deletes the delegate that keeps a reference to it.
TThemedCheckListDelegate::TThemedCheckListDelegate(QListWidget& list)
    : QStyledItemDelegate(&list), list_(list) {}

int TThemedCheckListDelegate::CheckWidth() const {
    return list_.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &list_) + 2;
}

QRect TThemedCheckListDelegate::GlyphRect(const QRect& item) const {
    const QStyle* style = list_.style();
    const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &list_);
    const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &list_);
    const int stripWidth = CheckWidth();
    // Centres the glyph in the strip and in the row: a 13 by 13 indicator in a row 21 high sits 1
    // pixel in and 4 pixels down.
    return QRect(item.left() + (stripWidth - width) / 2, item.top() + (item.height() - height) / 2,
                 width, height);
}

bool TThemedCheckListDelegate::Themed(const QModelIndex& index) const {
    return ThemeServices().StylesAvailable() && list_.count() > 0 &&
           (index.flags() & Qt::ItemIsUserCheckable) != 0 &&
           index.data(Qt::CheckStateRole).isValid();
}

void TThemedCheckListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    if (!Themed(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const auto state = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
    const bool enabled = list_.isEnabled();
    const QRect glyph = GlyphRect(option.rect);
    ThemeServices().DrawPart(*painter, ButtonDetails(checkElement(state, enabled)), glyph, &glyph);

    QRect text = option.rect;
    // setLeft keeps the right edge, so the text area narrows by the strip and the highlight filled
    // below never covers the glyph.
    text.setLeft(text.left() + CheckWidth());
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(
        text, selected ? palette.brush(QPalette::Highlight) : palette.brush(QPalette::Base));
    painter->setPen(!enabled   ? palette.color(QPalette::Disabled, QPalette::Text)
                    : selected ? palette.color(QPalette::HighlightedText)
                               : palette.color(QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(text.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
    // Drawn last and around the whole row, strip included, so that the text background does not
    // paint over it.
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(&list_);
        focus.rect = option.rect;
        list_.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, &list_);
    }
}

bool TThemedCheckListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                           const QStyleOptionViewItem& option,
                                           const QModelIndex& index) {
    if (!Themed(index) || !list_.isEnabled()) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    // The click that toggles lands in the strip the glyph is drawn in.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress ||
        event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QRect strip = option.rect;
        // Only the width is cut down, so the strip is as high as the row and a click above or
        // below the glyph counts too.
        strip.setWidth(CheckWidth());
        if (mouse->button() != Qt::LeftButton || !strip.contains(mouse->position().toPoint())) {
            return false;
        }
        if (event->type() != QEvent::MouseButtonRelease) {
            return true;  // the press and double click of a toggle go no further
        }
        const auto state = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
        // A partially checked item becomes checked, as only Checked leads to Unchecked. The result
        // tells the view whether the model took the change.
        return model->setData(index, state == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                              Qt::CheckStateRole);
    }
    // Other events, such as the space key, keep Qt's own handling.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace korvane
