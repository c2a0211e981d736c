// The CAPI tick as a timer of the window thread's message loop: the cadence of its modes on
// a manual clock, signals, and ticks that come in the loop's turns after the messages that
// arrived before them, all on the window thread.
#include "capi/loop_timer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "capi/receive_threads.h"
#include "tests/capi/engine_fixture.h"

namespace korvane::test {
namespace {

// A dispatcher that notes its ticks among the messages it handles, and the thread of each.
class TickNotingLayer : public RecordingDispatchLayer {
  public:
    using RecordingDispatchLayer::RecordingDispatchLayer;
    void TimerTick() override {
        ++ticks;
        tickThreads.push_back(std::this_thread::get_id());
        RecordingDispatchLayer::TimerTick();
    }
    void SyncTimerTick() override {
        events.push_back("tick");
        RecordingDispatchLayer::SyncTimerTick();
    }
    int ticks = 0;
    std::vector<std::thread::id> tickThreads;
};

class LoopTimerTest : public ::testing::Test {
  protected:
    // Moves the clock on and lets the loop take what is due; the ticks that came.
    int advance(Millis ms) {
        const int before = core.ticks;
        clock.advance(ms);
        loop.processMessages();
        return core.ticks - before;
    }

    ManualClock clock;
    platform::MessageLoop loop{clock};
    FakeCapi fake;
    TCapiInstance<TickNotingLayer> core{nullptr, clock};
};

TEST_F(LoopTimerTest, FastTicksLastTwoSecondsThenSlowTicks) {
    TCapiLoopTimer timer(core, loop);
    timer.Start();  // slow, as a new timer is
    ASSERT_TRUE(timer.SetMode(TCapiTimer::kModeFast));
    // Lowering the mode takes effect after the slow wait the timer is in.
    EXPECT_EQ(advance(999), 0);
    EXPECT_EQ(advance(1), 1);
    for (int i = 1; i < 40; ++i) {
        EXPECT_EQ(advance(49), 0) << "fast tick " << i;
        EXPECT_EQ(advance(1), 1) << "fast tick " << i;
        EXPECT_EQ(timer.GetMode(), TCapiTimer::kModeFast) << "fast tick " << i;
    }
    EXPECT_EQ(advance(50), 1);
    EXPECT_EQ(timer.GetMode(), TCapiTimer::kModeSlow) << "after 40 fast ticks";
    EXPECT_EQ(advance(999), 0) << "slow ticks come every 1000 ms";
    EXPECT_EQ(advance(1), 1);
    // However late the loop comes, a due tick comes once, and the next one a wait later.
    EXPECT_EQ(advance(5000), 1);
    EXPECT_EQ(advance(999), 0);
    EXPECT_EQ(advance(1), 1);

    EXPECT_FALSE(timer.SetMode(3));
    EXPECT_FALSE(timer.SetMode(-1));
    EXPECT_EQ(core.tickThreads, std::vector<std::thread::id>(static_cast<std::size_t>(core.ticks),
                                                             std::this_thread::get_id()));
}

TEST_F(LoopTimerTest, SignalsTickInTheNextTurnOnceAndStartTheWaitAfresh) {
    TCapiLoopTimer timer(core, loop);
    ASSERT_TRUE(timer.SetMode(TCapiTimer::kModeFast));
    timer.Start();
    EXPECT_EQ(advance(30), 0);
    timer.Signal();
    timer.Signal();
    std::thread([&] { timer.Signal(); }).join();
    EXPECT_EQ(advance(0), 1) << "three signals before the turn make one tick";
    EXPECT_EQ(advance(49), 0) << "the wait after a signalled tick is a whole interval";
    EXPECT_EQ(advance(1), 1);
    // A signal taken by a tick that was due anyway makes no second tick.
    timer.Signal();
    EXPECT_EQ(advance(50), 1);
    EXPECT_EQ(advance(0), 0);
    // Raising the mode wakes the timer at once.
    ASSERT_TRUE(timer.SetMode(TCapiTimer::kModeSlow));
    EXPECT_EQ(advance(0), 1);
    EXPECT_EQ(advance(999), 0);
    EXPECT_EQ(advance(1), 1);
    // The immediate mode ticks at once and goes on fast.
    ASSERT_TRUE(timer.SetMode(TCapiTimer::kModeImmediate));
    EXPECT_EQ(advance(999), 0) << "lowered: after the current wait";
    EXPECT_EQ(advance(1), 1);
    EXPECT_EQ(advance(0), 1);
    EXPECT_EQ(timer.GetMode(), TCapiTimer::kModeFast);
    EXPECT_EQ(advance(49), 0);
    EXPECT_EQ(advance(1), 1);
}

TEST_F(LoopTimerTest, NoTickComesOnceTheTimerIsGone) {
    {
        TCapiLoopTimer timer(core, loop);
        timer.Start();
        timer.Signal();
    }
    EXPECT_EQ(advance(0), 0);
    EXPECT_EQ(advance(5000), 0);
}

// Registered on the window thread with the loop's clock, the engine's ticks are the loop's
// timer: a tick due in the same turn as arriving messages comes after them, on the window
// thread, and the release ends the ticks.
TEST(LoopTimerEngineTest, ATickDueWithArrivingMessagesComesAfterThemOnTheWindowThread) {
    ManualClock clock;
    platform::MessageLoop loop(clock);
    FakeCapi fake("descriptor");
    TCapiInstance<TickNotingLayer> capi(nullptr, clock);
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    ASSERT_TRUE(capi.ReceivesOnWindowThread());
    ASSERT_NE(dynamic_cast<TCapiLoopTimer*>(capi.TimerThread()), nullptr);
    EXPECT_EQ(dynamic_cast<TCapiTimerThread*>(capi.TimerThread()), nullptr);
    EXPECT_EQ(capi.TimerThread()->GetMode(), TCapiTimer::kModeFast);

    fake.push(rawMessage(kCommandListen, kCapiConf, 1, 1));
    fake.push(rawMessage(kCommandInfo, kCapiInd, 2, 1));
    clock.advance(TCapiTimer::kIntervalMs[TCapiTimer::kModeFast]);
    loop.processMessages();
    EXPECT_EQ(capi.events,
              (std::vector<std::string>{"LISTEN_CONF line 1 #1", "INFO_IND line 1 #2", "tick"}));
    EXPECT_EQ(capi.tickThreads, std::vector<std::thread::id>{std::this_thread::get_id()});

    EXPECT_TRUE(capi.Release());
    EXPECT_EQ(capi.TimerThread(), nullptr);
    clock.advance(5000);
    loop.processMessages();
    EXPECT_EQ(capi.ticks, 1) << "a tick after the release";
}

// A core on another clock than its window thread's loop keeps the timer thread: the loop
// could not time the ticks on the core's clock.
TEST(LoopTimerEngineTest, ACoreOnAnotherClockKeepsTheTimerThread) {
    platform::MessageLoop loop;
    FakeCapi fake("descriptor");
    ManualClock clock;
    TCapiInstance<TickNotingLayer> capi(nullptr, clock);
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    EXPECT_NE(dynamic_cast<TCapiTimerThread*>(capi.TimerThread()), nullptr);
    EXPECT_TRUE(capi.Release());
}

}  // namespace
}  // namespace korvane::test
