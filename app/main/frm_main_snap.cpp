// The telephone window snaps to the edges of its screen's work area when it is moved within
// 20 pixels of one. The window manager moves the window and tells it afterwards, so the
// window snaps once it has come to rest: moving it there while a drag still runs would
// fight the window manager's own moves.
#include <QMoveEvent>
#include <QScreen>
#include <cstdlib>

#include "app/main/frm_main.h"
#include "app/main/snap_to_work_area.h"

namespace korvane {
namespace {

// A window that has not moved for this long has come to rest.
constexpr int kSnapSettleMs = 200;

// The place on one axis of an edge pair [start, start + length) in [areaStart, areaEnd).
int snapAxis(int start, int length, int areaStart, int areaEnd, int distance) {
    if (std::abs(start - areaStart) <= distance) {
        return areaStart;
    }
    if (std::abs(start + length - areaEnd) <= distance) {
        return areaEnd - length;
    }
    return start;
}

}  // namespace

QRect SnapToWorkArea(const QRect& window, const QRect& workArea, int distance) {
    const int areaRight = workArea.x() + workArea.width();
    const int areaBottom = workArea.y() + workArea.height();
    QRect snapped = window;
    snapped.moveTo(snapAxis(window.x(), window.width(), workArea.x(), areaRight, distance),
                   snapAxis(window.y(), window.height(), workArea.y(), areaBottom, distance));
    return snapped;
}

void TfrmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isVisible() && !isMinimized()) {
        SnapTimer.start(kSnapSettleMs);
    }
}

void TfrmMain::SnapTimerTimer() {
    SnapTimer.stop();
    const QScreen* shown = screen();
    if (shown == nullptr || !isVisible()) {
        return;
    }
    const QRect frame = frameGeometry();
    const QRect snapped = SnapToWorkArea(frame, shown->availableGeometry(), kSnapDistance);
    if (snapped.topLeft() != frame.topLeft()) {
        move(snapped.topLeft());  // a window's place is that of its frame
    }
}

}  // namespace korvane
