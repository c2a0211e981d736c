/*
 * Turns a table of control names and string ids into the visible texts of a form. ApplyCaptions
 * looks up each row's control by object name and fetches its string through the caller's function,
 * so it holds no language itself; setCaption then picks the property that shows the text.
 */
#include "app/options/caption_table.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

#include "controls/qt_text.h"

namespace korvane {
namespace {

// The tab widget whose page `widget` is, or none.
QTabWidget* tabWidgetOf(QWidget& widget) {
    for (QWidget* up = widget.parentWidget(); up != nullptr; up = up->parentWidget()) {
        // A tab widget keeps its pages inside a stacked widget of its own, so the direct parent is
        // not enough. The nearest tab widget decides: a control deeper inside a page has index -1
        // there and gets none.
        if (auto* tabs = qobject_cast<QTabWidget*>(up)) {
            return tabs->indexOf(&widget) >= 0 ? tabs : nullptr;
        }
    }
    return nullptr;
}

void setCaption(QWidget& control, const QString& text) {
    if (control.isWindow()) {
        control.setWindowTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(&control)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(&control)) {
        group->setTitle(text);
    } else if (QTabWidget* tabs = tabWidgetOf(control)) {
        tabs->setTabText(tabs->indexOf(&control), text);
    }
}

}  // namespace

QString LocalizedText(const TLocalize& localize, std::uint32_t id) {
    return toQString(TComponentEx::ModuleResText(localize.GetResModule(), id));
}

void ApplyCaptions(QWidget& root, std::span<const TCaption> captions, const TTextOf& textOf) {
    for (const TCaption& caption : captions) {
        QWidget* control = root.objectName() == caption.Name
                               ? &root
                               : root.findChild<QWidget*>(QString::fromLatin1(caption.Name));
        // A row without a control under this root is passed over before its string is fetched.
        if (control == nullptr) {
            continue;
        }
        const QString text = textOf(caption.Id);
        if (caption.Kind == TCaptionKind::Hint) {
            control->setToolTip(text);
        } else {
            setCaption(*control, text);
        }
    }
}

}  // namespace korvane
