/*
 * Shows the program in the system tray through a QSystemTrayIcon. SetIcon() needs a tray to be
 * present and then sets picture and tip before showing the icon; added_ records this for Remove(),
 * which the destructor also calls. Clicks come back through Activated().
 */
#include "controls/taskbar_icon.h"

#include <QApplication>
#include <QStyle>

namespace korvane {

TTaskbarIcon::TTaskbarIcon(QObject* owner)
    : QObject(owner), tray_(std::make_unique<QSystemTrayIcon>()) {
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason r) { Activated(r); });
}

TTaskbarIcon::~TTaskbarIcon() {
    Remove();
}

void TTaskbarIcon::SetPopupMenu(QMenu* menu) {
    popupMenu_ = menu;
    // The desktop opens the context menu itself, where its convention puts it.
    tray_->setContextMenu(menu);
}

bool TTaskbarIcon::TrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QIcon TTaskbarIcon::IconFor(int index) const {
    // An index outside the list, or no list, falls through to the application's icon and, if that
    // is null, to a standard picture of the style.
    if (index != -1 && icons_ != nullptr && icons_->Count() > index && index >= 0) {
        return icons_->Icon(index);
    }
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) {
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    }
    return icon;
}

bool TTaskbarIcon::SetIcon(int index, const QString& tip) {
    if (!TrayAvailable()) {
        return false;
    }
    currentIcon_ = IconFor(index);
    tray_->setIcon(currentIcon_);
    // A first icon with an empty tip has none; later calls always set the tip.
    tray_->setToolTip(tip.left(kMaxTipLength));
    tray_->show();
    added_ = true;
    iconIndex_ = index;
    return true;
}

void TTaskbarIcon::Remove() {
    if (added_) {
        tray_->hide();
        added_ = false;
    }
}

QString TTaskbarIcon::Tip() const {
    return tray_->toolTip();
}

void TTaskbarIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
    if (popupMenu_ == nullptr) {
        return;
    }
    if (reason == QSystemTrayIcon::DoubleClick) {
        // A single click does nothing here. The default action must still be among the menu's
        // actions, in case it was taken out after being chosen.
        QAction* action = popupMenu_->defaultAction();
        if (action != nullptr && popupMenu_->actions().contains(action)) {
            action->trigger();
        }
    }
}

}  // namespace korvane
