#include "app/modal_windows.h"

#include <QApplication>
#include <QWidget>

namespace korvane {

void LeaveModalWindowsToTheProcessEnd() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const bool inALoop = window->isModal() || window->windowType() == Qt::Popup;
        if (window->parentWidget() != nullptr && window->isVisible() && inALoop) {
            // The flags stay: the window keeps being what it was (a dialog, a popup).
            window->setParent(nullptr, window->windowFlags());
        }
    }
}

}  // namespace korvane
