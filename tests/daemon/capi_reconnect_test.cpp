// The telephone's attempts to register with a CAPI that went away: 1, 2, 4, 8, 16 and then
// every 32 seconds, ended by the first attempt that succeeds or by a stop, and begun afresh
// by the next start.
#include "daemon/capi_reconnect.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/clock.h"
#include "platform/msg/message_loop.h"

namespace korvane {
namespace {

class CapiReconnectTest : public ::testing::Test {
  protected:
    // Moves the clock on second by second for `seconds` and lets the loop run its timers.
    void pass(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1000);
            loop.processMessages();
        }
    }

    ManualClock clock{0};
    platform::MessageLoop loop{clock};
    std::vector<Millis> attempts;
    bool succeed = false;
    TCapiReconnect reconnect{loop, [this] {
                                 attempts.push_back(clock.nowMs());
                                 return succeed;
                             }};
};

TEST_F(CapiReconnectTest, TheWaitsGrowFromOneToThirtyTwoSecondsAndStayThere) {
    reconnect.Start();
    pass(200);
    const std::vector<Millis> expected = {1000,  3000,  7000,   15000,  31000,
                                          63000, 95000, 127000, 159000, 191000};
    EXPECT_EQ(attempts, expected);
    EXPECT_TRUE(reconnect.Running());
    EXPECT_EQ(reconnect.NextDelay(), TCapiReconnect::kLongestDelayMs);
}

TEST_F(CapiReconnectTest, TheFirstAttemptThatRegistersEndsTheRunAndTheNextStartBeginsAtOneSecond) {
    reconnect.Start();
    pass(3);
    ASSERT_EQ(attempts.size(), 2u);
    succeed = true;
    pass(10);
    EXPECT_EQ(attempts.size(), 3u);  // at 7 s, then no more
    EXPECT_FALSE(reconnect.Running());
    succeed = false;
    attempts.clear();
    reconnect.Start();
    pass(4);
    EXPECT_EQ(attempts, (std::vector<Millis>{14000, 16000}));
}

TEST_F(CapiReconnectTest, AStopEndsTheAttemptsAndAStartWhileRunningKeepsItsPace) {
    reconnect.Start();
    pass(2);
    reconnect.Start();  // running already: no new first second
    pass(1);
    EXPECT_EQ(attempts, (std::vector<Millis>{1000, 3000}));
    reconnect.Stop();
    pass(100);
    EXPECT_EQ(attempts.size(), 2u);
    EXPECT_EQ(reconnect.NextDelay(), 0);
}

}  // namespace
}  // namespace korvane
