// Snapping the telephone window to the edges of its screen's work area: the rule alone, for
// a work area at the screen's corner and one moved in by a panel, and the window that snaps
// once it has come to rest.
#include <QScreen>

#include "app/main/snap_to_work_area.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

TEST(SnapToWorkArea, AnEdgeWithinTwentyPixelsOfTheWorkAreasEdgeLandsOnIt) {
    const QSize window{216, 380};
    struct Case {
        const char* name;
        QPoint at;
        QPoint want;
    };
    for (const QRect area : {QRect(0, 0, 800, 600), QRect(40, 30, 760, 540)}) {
        SCOPED_TRACE(area.x());
        const int l = area.x(), t = area.y();
        const int r = area.x() + area.width() - window.width();    // right edge on the area's
        const int b = area.y() + area.height() - window.height();  // bottom edge on the area's
        const Case cases[] = {
            {"15 px from the left edge", {l + 15, t + 100}, {l, t + 100}},
            {"21 px from the left edge", {l + 21, t + 100}, {l + 21, t + 100}},
            {"20 px from the top edge", {l + 100, t + 20}, {l + 100, t}},
            {"partly beyond the left edge", {l - 12, t + 100}, {l, t + 100}},
            {"15 px from the right edge", {r - 15, t + 100}, {r, t + 100}},
            {"beyond the bottom edge", {l + 100, b + 20}, {l + 100, b}},
            {"21 px from the bottom edge", {l + 100, b - 21}, {l + 100, b - 21}},
            {"near a corner snaps both ways", {l + 5, b - 5}, {l, b}},
            {"in the middle stays", {l + 200, t + 100}, {l + 200, t + 100}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QRect snapped = SnapToWorkArea(QRect(c.at, window), area, kSnapDistance);
            EXPECT_EQ(snapped.topLeft(), c.want);
            EXPECT_EQ(snapped.size(), window);
        }
    }
    // A window about as wide as the work area: its left edge wins.
    const QRect wide = SnapToWorkArea(QRect(10, 100, 780, 300), QRect(0, 0, 800, 600), 20);
    EXPECT_EQ(wide.x(), 0);
}

// Notes when a move has reached the window (its handler, which starts the wait for the
// window to rest, runs right after).
struct MoveSeen : QObject {
    explicit MoveSeen(QWidget* window) : window_(window) { window->installEventFilter(this); }
    ~MoveSeen() override { window_->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        seen = seen || event->type() == QEvent::Move;
        return false;
    }
    QWidget* window_;
    bool seen = false;
};

TEST_F(MainWindowTest, AWindowMovedNearAnEdgeOfTheWorkAreaSnapsToIt) {
    start();
    const QRect area = window->screen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint to;
        QPoint want;
    };
    const Case cases[] = {
        {"15 px from the left", area.topLeft() + QPoint(15, 100), area.topLeft() + QPoint(0, 100)},
        {"21 px from the left", area.topLeft() + QPoint(21, 100), area.topLeft() + QPoint(21, 100)},
        {"12 px from the top", area.topLeft() + QPoint(150, 12), area.topLeft() + QPoint(150, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveSeen moveSeen(window);
        window->move(c.to);
        // The move arrives and the window waits to rest; then it snaps, or stays.
        ASSERT_TRUE(pump([&] { return moveSeen.seen && !window->SnapTimer.isActive(); }));
        pump([&] { return window->frameGeometry().topLeft() == c.want; }, 2000);
        EXPECT_EQ(window->frameGeometry().topLeft(), c.want);
    }
}

}  // namespace
}  // namespace korvane::test
