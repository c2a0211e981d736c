// A connected call's time steps on the call's own seconds: every second of the call is shown,
// whenever the idle step comes, and none is passed over.
#include <gtest/gtest.h>

#include "foundation/string_tools.h"
#include "tests/daemon/daemon_call_fixture.h"

namespace korvane::test {
namespace {

class CallSecondsTest : public DaemonCallTest {};

// The clock moves on by 0.6 s at a time, each step followed by one idle step: the time the
// window is given is then the call's whole seconds at that moment, every one of them in
// turn, although the steps meet the call's seconds at ever other places.
TEST_F(CallSecondsTest, TheCallsTimeShowsEachSecondOfTheCallOnTheSecond) {
    start();
    const std::uint32_t line = connectedCall("100");
    ASSERT_NE(line, 0u);
    TDaemonLineData* data = daemon->LineData(line);
    ASSERT_NE(data, nullptr);
    const std::uint32_t connected = daemon->Engine().GetLine(line).ConnectTick;
    const auto secondsAt = [&](Millis now) {
        return static_cast<std::int64_t>((static_cast<std::uint32_t>(now) - connected) / 1000);
    };
    std::vector<std::string> shown{data->TimeText1};
    for (int step = 1; step <= 12; ++step) {
        SCOPED_TRACE(step);
        clock.skip(600);
        const Millis before = clock.nowMs();
        daemon->Idle();
        const Millis after = clock.nowMs();
        // A second of the call that ends between the two readings may or may not be shown.
        const std::string early = SecondsToTimeStr(secondsAt(before), true);
        const std::string late = SecondsToTimeStr(secondsAt(after), true);
        EXPECT_TRUE(data->TimeText1 == early || data->TimeText1 == late)
            << "shown " << data->TimeText1 << ", the call's time is " << early;
        if (data->TimeText1 != shown.back()) {
            shown.push_back(data->TimeText1);
        }
    }
    // Every second in turn, once each.
    const auto secondsOf = [](const std::string& text) {
        for (int seconds = 0; seconds < 60; ++seconds) {
            if (SecondsToTimeStr(seconds, true) == text) {
                return seconds;
            }
        }
        return -1;
    };
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_EQ(secondsOf(shown[i]), secondsOf(shown[i - 1]) + 1)
            << ::testing::PrintToString(shown);
    }
    EXPECT_GE(shown.size(), 7u) << ::testing::PrintToString(shown);
}

}  // namespace
}  // namespace korvane::test
