// The busy cursor is counted: nested busy phases keep it until the last one ends, and an
// idle without a busy changes nothing.
#include "controls/busy_cursor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

namespace korvane::test {
namespace {

bool busyShown() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

TEST(BusyCursor, IsShownFromTheFirstBusyToTheMatchingLastIdle) {
    struct Step {
        bool busy;
        int count;
        bool shown;
    };
    const Step steps[] = {
        {false, 0, false},  // idle at 0 stays at 0
        {true, 1, true},   {true, 2, true}, {false, 1, true}, {false, 0, false}, {false, 0, false},
    };
    for (const Step& s : steps) {
        SetBusyCursor(s.busy);
        EXPECT_EQ(BusyCursorCount(), s.count);
        EXPECT_EQ(busyShown(), s.shown) << BusyCursorCount();
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // nothing left behind
}

TEST(BusyCursor, StepsAsideWhileAMessageWaitsForAnAnswer) {
    SetBusyCursor(true);
    {
        TNormalCursor answering;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        EXPECT_EQ(BusyCursorCount(), 1);
    }
    EXPECT_TRUE(busyShown());
    SetBusyCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace korvane::test
