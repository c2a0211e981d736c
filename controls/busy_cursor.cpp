#include "controls/busy_cursor.h"

#include <QApplication>
#include <QCursor>

namespace korvane {
namespace {

// One cursor for the whole program, so one count: the only state kept across calls.
int busyCount = 0;

}  // namespace

void SetBusyCursor(bool busy) {
    if (busy) {
        if (++busyCount == 1) {
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
    } else if (busyCount > 0) {
        if (--busyCount == 0) {
            QApplication::restoreOverrideCursor();
        }
    }
}

int BusyCursorCount() {
    return busyCount;
}

TNormalCursor::TNormalCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

TNormalCursor::~TNormalCursor() {
    QApplication::restoreOverrideCursor();
}

}  // namespace korvane
