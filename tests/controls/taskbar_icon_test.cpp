// TTaskbarIcon: the icon chosen for an index, the tip rules, the default menu item on a
// double-click, and the failure where the desktop has no system tray.

#include "controls/taskbar_icon.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace korvane {
namespace {

// A desktop with a tray, whatever the test machine has.
class TrayIcon : public TTaskbarIcon {
  public:
    bool available = true;

  protected:
    bool TrayAvailable() const override { return available; }
};

QPixmap solid(QColor c) {
    QPixmap p(16, 16);
    p.fill(c);
    return p;
}

TEST(TaskbarIcon, WithoutASystemTrayNothingIsShownAndFailureIsReported) {
    TrayIcon icon;
    icon.available = false;
    EXPECT_FALSE(icon.SetIcon(0, "Korvane"));
    EXPECT_FALSE(icon.Added());
    EXPECT_EQ(icon.IconIndex(), -1);
}

TEST(TaskbarIcon, IndexesOutsideTheListShowTheApplicationsIcon) {
    TImageList list;
    list.Add(solid(Qt::red));
    list.Add(solid(Qt::blue));
    TrayIcon icon;
    icon.SetIcons(&list);

    ASSERT_TRUE(icon.SetIcon(1, "Korvane"));
    EXPECT_TRUE(icon.Added());
    EXPECT_EQ(icon.IconIndex(), 1);
    EXPECT_EQ(icon.CurrentIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));

    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(solid(Qt::green)));
    ASSERT_TRUE(icon.SetIcon(5, "Korvane"));
    EXPECT_EQ(icon.IconIndex(), 5);
    EXPECT_EQ(icon.CurrentIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::green));
    ASSERT_TRUE(icon.SetIcon(-1, "Korvane"));
    EXPECT_EQ(icon.CurrentIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::green));
    QApplication::setWindowIcon(before);
    icon.Remove();
    EXPECT_FALSE(icon.Added());
}

TEST(TaskbarIcon, TipsAreCutTo63CharactersAndAnEmptyTipIsSetLater) {
    TrayIcon icon;
    ASSERT_TRUE(icon.SetIcon(-1, ""));
    EXPECT_EQ(icon.Tip(), "");
    ASSERT_TRUE(icon.SetIcon(-1, QString(80, 'x')));
    EXPECT_EQ(icon.Tip(), QString(63, 'x'));
    ASSERT_TRUE(icon.SetIcon(-1, ""));
    EXPECT_EQ(icon.Tip(), "");
}

TEST(TaskbarIcon, DoubleClickRunsTheMenusDefaultItem) {
    TrayIcon icon;
    QMenu menu;
    int shown = 0, ended = 0;
    QObject::connect(menu.addAction("Beenden"), &QAction::triggered, [&] { ++ended; });
    QAction* show = menu.addAction("Anzeigen");
    QObject::connect(show, &QAction::triggered, [&] { ++shown; });

    icon.Activated(QSystemTrayIcon::DoubleClick);  // no menu yet: nothing
    icon.SetPopupMenu(&menu);
    icon.Activated(QSystemTrayIcon::DoubleClick);  // no default item: nothing
    EXPECT_EQ(shown + ended, 0);

    menu.setDefaultAction(show);
    icon.Activated(QSystemTrayIcon::DoubleClick);
    icon.Activated(QSystemTrayIcon::Trigger);  // a single click runs nothing
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ended, 0);
}

}  // namespace
}  // namespace korvane
