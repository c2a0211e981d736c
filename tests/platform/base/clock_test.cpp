/*
 * Tests the 32-bit tick arithmetic, the deadlines and the waits of the clocks. ManualClock moves
 * only when a test advances it, so a timeout of 1000 ms needs no real time. The steady clock gets
 * one short real wait.
 */
#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvane {
namespace {

TEST(Clock, TickArithmeticSurvivesTheWrap) {
    const TickCount before = 0xFFFFFF00u;
    const TickCount after = 0x00000100u;  // 512 ms later, past the wrap
    // The difference is taken modulo 2^32: 0x100 - 0xFFFFFF00 gives 0x200, which is 512.
    EXPECT_EQ(ticksBetween(before, after), 512u);
    EXPECT_TRUE(tickElapsed(before, after, 500));
    EXPECT_FALSE(tickElapsed(before, after, 513));
    EXPECT_TRUE(tickReached(after, before + 512));
    EXPECT_FALSE(tickReached(before, after));
    EXPECT_EQ(tickCountOf(0x100000005ull), 5u);
}

TEST(Clock, DeadlinesSaturate) {
    ManualClock clock(100);
    EXPECT_EQ(clock.deadlineAfter(50), 150u);
    EXPECT_EQ(clock.deadlineAfter(kInfinite), kInfinite);
    // 100 + kInfinite - 10 would pass kInfinite by 90, so the deadline stops there.
    EXPECT_EQ(clock.deadlineAfter(kInfinite - 10), kInfinite);
}

TEST(Clock, ManualClockReleasesAWaiterWhenAdvancedPastItsDeadline) {
    ManualClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    bool timedOut = false;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        timedOut = !clock.waitFor(lock, cv, 1000, [] { return false; });
    });
    // The clock must not move before the waiter has set its deadline, or the deadline would lie
    // beyond the 1000 ms advanced below and join would hang.
    while (clock.waiters() == 0) {
        std::this_thread::yield();
    }
    clock.advance(999);
    EXPECT_EQ(clock.waiters(), 1);  // still waiting: the deadline is not reached
    clock.advance(1);
    waiter.join();
    EXPECT_TRUE(timedOut);
}

TEST(Clock, ManualClockWaiterWakesOnItsCondition) {
    ManualClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    bool result = false;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        result = clock.waitFor(lock, cv, kInfinite, [&] { return ready; });
    });
    {
        // Set under the waiter's mutex, so the change cannot fall between its test of ready and
        // its sleep, where the notification would be lost.
        std::lock_guard lock(mutex);
        ready = true;
    }
    cv.notify_all();
    waiter.join();
    EXPECT_TRUE(result);
}

TEST(Clock, SteadyClockTimesOut) {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    const Millis start = steadyClock().nowMs();
    EXPECT_FALSE(steadyClock().waitFor(lock, cv, 1, [] { return false; }));
    EXPECT_GE(steadyClock().nowMs(), start + 1);
}

}  // namespace
}  // namespace korvane
