// The theme manager's procedures for track bars, check-list boxes and the other window
// controls: the parent's background behind a control that shows through, the sunken client
// edge drawn as the visual style's text field, and the check-list items' delegate.
#include <QAbstractScrollArea>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTextEdit>
#include <typeinfo>

#include "controls/theme_manager.h"
#include "controls/themed_check_list_delegate.h"

namespace korvane {

namespace {

// The property that holds the delegate a check-list box had before the manager's.
constexpr const char* kOwnDelegateProperty = "korvaneOwnItemDelegate";

bool hasSunkenClientEdge(const QWidget* control) {
    const auto* frame = qobject_cast<const QFrame*>(control);
    return frame != nullptr && frame->frameShape() != QFrame::NoFrame &&
           frame->frameShadow() == QFrame::Sunken;
}

}  // namespace

bool TThemeManager::IsScrollingKind(const QWidget* control) const {
    return qobject_cast<const QScrollArea*>(control) != nullptr ||
           qobject_cast<const QTableView*>(control) != nullptr ||
           qobject_cast<const QTextEdit*>(control) != nullptr;
}

void TThemeManager::PaintAround(QWidget* control, QEvent* paint,
                                const std::function<void(QPainter&)>& before,
                                const std::function<void(QPainter&)>& after) {
    if (before) {
        QPainter painter(control);
        before(painter);
    }
    QWidget* const outer = paintingItself_;
    paintingItself_ = control;
    QCoreApplication::sendEvent(control, paint);
    paintingItself_ = outer;
    if (after) {
        QPainter painter(control);
        after(painter);
    }
}

bool TThemeManager::PaintTrackBar(QWidget* control, QEvent* paint) {
    auto* slider = qobject_cast<QSlider*>(control);
    if (slider == nullptr) {
        return false;
    }
    // Behind the tics and the channel: the bar's own brush where it was given one, laid as the
    // bar lies on its parent so that a picture's pattern runs on; else the parent's
    // background.
    const auto back = [slider](QPainter& painter, const QRect& area) {
        if (slider->autoFillBackground()) {
            painter.save();
            painter.setBrushOrigin(-slider->pos());
            painter.fillRect(area, slider->palette().brush(slider->backgroundRole()));
            painter.restore();
        } else {
            ThemeServices().DrawParentPart(slider, painter, ButtonDetails(2), false, area);
        }
    };
    PaintAround(
        control, paint,
        [&](QPainter& painter) {
            // The tics' area: the client rectangle within the focus border while that shows.
            const QStyle* style = slider->style();
            const bool focusShown = slider->hasFocus() && FocusCuesShown(slider);
            const int borderX =
                focusShown ? style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, slider) : 0;
            const int borderY =
                focusShown ? style->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, slider) : 0;
            const QRect client = slider->rect();
            back(painter, client.adjusted(borderX, borderY, -borderX, -borderY));
            // The channel, along the whole slider less the focus border.
            QStyleOptionSlider option;
            option.initFrom(slider);
            option.orientation = slider->orientation();
            option.minimum = slider->minimum();
            option.maximum = slider->maximum();
            option.sliderPosition = slider->sliderPosition();
            option.sliderValue = slider->value();
            option.tickPosition = slider->tickPosition();
            option.tickInterval = slider->tickInterval();
            option.subControls = QStyle::SC_SliderGroove;
            QRect channel =
                style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
            if (slider->orientation() == Qt::Horizontal) {
                channel.setLeft(client.left() + borderX);
                channel.setRight(client.right() - borderX);
            } else {
                channel.setTop(client.top() + borderY);
                channel.setBottom(client.bottom() - borderY);
            }
            painter.save();
            painter.setClipRect(channel);
            back(painter, client);
            painter.restore();
        },
        nullptr);
    return true;
}

bool TThemeManager::PaintWinControl(QWidget* control, QEvent* paint) {
    const auto* label = qobject_cast<const QLabel*>(control);
    // A static text shows its parent's background, unless it fills its own colour.
    const bool staticText = label != nullptr && !label->autoFillBackground();
    const bool scrolling = IsScrollingKind(control);
    const bool clientEdge = hasSunkenClientEdge(control);
    if (!staticText && !scrolling && !clientEdge) {
        return false;
    }
    std::function<void(QPainter&)> before;
    if (staticText || scrolling) {
        before = [control](QPainter& painter) {
            ThemeServices().DrawParentPart(control, painter, ButtonDetails(2), false,
                                           control->rect());
        };
    }
    std::function<void(QPainter&)> after;
    if (clientEdge) {
        after = [control](QPainter& painter) {
            ThemeServices().PaintClientEdge(control, painter,
                                            qobject_cast<QTableView*>(control) != nullptr);
        };
    }
    PaintAround(control, paint, before, after);
    return true;
}

void TThemeManager::ThemeCheckList(QWidget* control, bool on) {
    auto* list = qobject_cast<QListWidget*>(control);
    if (list == nullptr) {
        return;
    }
    QAbstractItemDelegate* current = list->itemDelegate();
    if (on) {
        // Only a list that draws its items with Qt's plain delegate: a form's own drawing
        // stays.
        if (current == nullptr || typeid(*current) != typeid(QStyledItemDelegate)) {
            return;
        }
        list->setProperty(kOwnDelegateProperty, QVariant::fromValue<QObject*>(current));
        list->setItemDelegate(new TThemedCheckListDelegate(*list));
        list->viewport()->update();
        return;
    }
    auto* themed = dynamic_cast<TThemedCheckListDelegate*>(current);
    if (themed == nullptr) {
        return;
    }
    QPointer<QObject> own = list->property(kOwnDelegateProperty).value<QObject*>();
    list->setItemDelegate(qobject_cast<QAbstractItemDelegate*>(own.data()));
    list->setProperty(kOwnDelegateProperty, QVariant());
    themed->deleteLater();
    list->viewport()->update();
}

}  // namespace korvane
