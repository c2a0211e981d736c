// The lists window previews the keys typed into it: a character typed on a page that
// locates entries by their first letters (the phone book, the contacts) goes to that page
// before the focused control sees it, unless the page leaves it to the control (its search
// box). Keys with Ctrl, Alt or Meta are shortcuts and pass.
#include <QApplication>
#include <QKeyEvent>

#include "app/lists/frm_lists.h"

namespace korvane {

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
    if (!first || widget->window() != this || !isVisible()) {
        return false;
    }
    return Page(ActivePage()).TypeAhead(text);
}

}  // namespace korvane
