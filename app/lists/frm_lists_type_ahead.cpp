// The lists window previews the keys typed into it: a character typed on a page that
// locates entries by their first letters (the phone book, the contacts) goes to that page
// before the focused control sees it, unless the page leaves it to the control (its search
// box) or the focused control uses the key itself. Keys with Ctrl, Alt or Meta are shortcuts
// and pass.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/lists/frm_lists.h"

namespace korvane {
namespace {

// Whether the focused control acts on the typed character itself: a text field takes every
// character, a button or check box the space bar that presses it.
bool focusUsesKey(const QWidget* focus, const QString& text) {
    if (focus == nullptr) {
        return false;
    }
    if (qobject_cast<const QLineEdit*>(focus) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(focus) != nullptr ||
        qobject_cast<const QTextEdit*>(focus) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(focus) != nullptr) {
        return true;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(focus)) {
        return combo->isEditable();
    }
    return text == QStringLiteral(" ") && qobject_cast<const QAbstractButton*>(focus) != nullptr;
}

}  // namespace

bool TfrmLists::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto shortcut = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if ((key->modifiers() & shortcut) == 0 && typeAhead(watched, key->text())) {
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Only the key's first delivery counts: one the focused control passes on reaches its
// parents again and must not be taken there.
bool TfrmLists::typeAhead(QObject* watched, const QString& text) {
    if (text.size() != 1 || !text.at(0).isPrint() || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    const bool first = focus != nullptr ? widget == focus : widget == this;
    if (!first || widget->window() != this || !isVisible() || focusUsesKey(focus, text)) {
        return false;
    }
    return Page(ActivePage()).TypeAhead(text);
}

}  // namespace korvane
