// The calls that are up, as the telephone keeps them on disk for a kill: at every moment of a
// call the kept connected time is at most a second short of the time the call has been
// connected, and at most half a second over (a connected call counts one second at least),
// also when the second's tick comes late. The time runs on an injected clock that the test
// moves on in steps of a tenth of a second, with the loop's timers on the same clock: no step
// waits for the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "daemon/calls_in_progress.h"
#include "tests/daemon/daemon_call_fixture.h"

namespace korvane::test {
namespace {

class CallsKeptOnDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        daemon.RegisterClientWindow(window.handle());
        ASSERT_EQ(daemon.Start(false, 0, nullptr), kDaemonStarted);
    }
    void TearDown() override { daemon.Stop(); }

    // The calls the file of the calls that are up holds now (none without a file).
    std::vector<TCallEntry> keptCalls() const {
        for (const auto& item : std::filesystem::directory_iterator(home.dataFolder())) {
            if (item.path().filename().string().rfind("calls-up.", 0) == 0) {
                std::vector<TCallEntry> calls;
                EXPECT_TRUE(
                    DecodeCallsInProgress(testing::TempFolder::read(item.path().string()), calls));
                return calls;
            }
        }
        return {};
    }

    DaemonHome home;
    isdnsim::test::SimProcess sim{kCallNetwork};
    testing::SkippingClock clock;
    platform::MessageLoop loop{clock};
    TISDNDmnKV20 daemon{nullptr, {&loop, &clock, nullptr}};
    RecordingWindow window{loop};
};

TEST_F(CallsKeptOnDiskTest, TheKeptTimeOfACallIsNeverASecondShortOfItsTime) {
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"outgoing",
         [&] {
             TDaemonCommandOptions dial;
             dial.NumberGiven = 1;
             dial.Number = "200";
             daemon.ExecuteCommand(dial);
         }},
        {"incoming",
         [&] {
             sim.ok("call door");
             ASSERT_TRUE(pumpUntil(
                 loop, [&] { return busyCallLine(daemon.Engine()) != 0; }, 10000));
             TDaemonCommandOptions answer;
             answer.SwitchA = 1;
             daemon.ExecuteCommand(answer);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        std::uint32_t line = 0;
        ASSERT_TRUE(pumpUntil(
            loop,
            [&] {
                line = busyCallLine(daemon.Engine());
                return line != 0 && daemon.Engine().GetLine(line).ConnectTick != 0;
            },
            10000))
            << "not connected";
        const std::uint32_t connected = daemon.Engine().GetLine(line).ConnectTick;
        for (int step = 1; step <= 60; ++step) {
            clock.skip(100);
            loop.processMessages();
            const std::vector<TCallEntry> kept = keptCalls();
            ASSERT_EQ(kept.size(), 1u) << "step " << step;
            const double seconds =
                static_cast<std::uint32_t>(static_cast<std::uint32_t>(clock.nowMs()) - connected) /
                1000.0;
            EXPECT_LE(seconds - kept[0].Duration, 1.0)
                << "step " << step << ": kept " << kept[0].Duration << " s of " << seconds;
            EXPECT_LE(kept[0].Duration, std::max(1.0, seconds + 0.5))
                << "step " << step << ": kept " << kept[0].Duration << " s of " << seconds;
        }
        TDaemonCommandOptions hangUp;
        hangUp.SwitchH = 1;
        daemon.ExecuteCommand(hangUp);
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return busyCallLine(daemon.Engine()) == 0; }, 10000));
        EXPECT_TRUE(keptCalls().empty()) << "the file goes with the last call";
    }
}

}  // namespace
}  // namespace korvane::test
