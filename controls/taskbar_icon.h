// TTaskbarIcon: the program's icon in the desktop's system tray, with a tip text. A
// double-click runs the default item of its popup menu; a right click opens the menu.
//
// Where the desktop has no system tray, SetIcon reports failure and the icon counts as not
// shown, so that the program can keep its main window reachable instead.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>

#include "controls/image_list.h"

namespace korvane {

class TTaskbarIcon : public QObject {
  public:
    // The longest tip the tray shows.
    static constexpr int kMaxTipLength = 63;

    explicit TTaskbarIcon(QObject* owner = nullptr);
    ~TTaskbarIcon() override;

    TImageList* Icons() const { return icons_; }
    void SetIcons(TImageList* icons) { icons_ = icons; }
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu);

    // Shows image `index` of Icons (the application's icon when the list has no such
    // image) with the tip, cut to 63 characters. The first call gives no tip when `tip` is
    // empty; later calls always set it. False, and nothing shown, without a system tray.
    bool SetIcon(int index, const QString& tip);
    // Takes the icon out of the tray.
    void Remove();

    bool Added() const { return added_; }
    int IconIndex() const { return iconIndex_; }
    const QIcon& CurrentIcon() const { return currentIcon_; }
    QString Tip() const;

    // What a click on the tray icon does.
    void Activated(QSystemTrayIcon::ActivationReason reason);

  protected:
    virtual bool TrayAvailable() const;

  private:
    QIcon IconFor(int index) const;

    QPointer<TImageList> icons_;
    QPointer<QMenu> popupMenu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QIcon currentIcon_;
    bool added_ = false;
    int iconIndex_ = -1;
};

}  // namespace korvane
