// The road from the library's receive side into the window thread: queue order and flow
// control, default responses, confirmation waiters and the timer thread's cadence.
#include "capi/receive_threads.h"

#include <gtest/gtest.h>

#include "tests/capi/engine_fixture.h"

namespace korvane::test {
namespace {

class ReceiveTest : public ::testing::Test {
  protected:
    platform::MessageLoop loop;
    FakeCapi fake;
};

TEST_F(ReceiveTest, ABacklogOfSixStopsFetchingUntilTheWindowThreadCatchesUp) {
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(2, 7, 2048));
    for (std::uint16_t n = 1; n <= 8; ++n) {
        fake.push(rawMessage(0x05, kCapiConf, n, 1));  // LISTEN_CONF to controller 1
    }
    // The window thread is busy (not pumping): the receive thread fetches six, then waits.
    ASSERT_TRUE(eventually([&] { return capi.QueuedMessageCount() == 6; }));
    EXPECT_EQ(fake.pending(), 2u);

    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.events.size() == 8;
    }));
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(capi.events[i], "LISTEN_CONF line 1 #" + std::to_string(i + 1));
    }
}

TEST_F(ReceiveTest, AnUnansweredIndicationGetsTheDefaultResponseAConfirmationNone) {
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    fake.push(rawMessage(0x02, kCapiInd, 10, 0x101, [](TCapiMessageRecord& r) { r.CIPValue = 1; }));
    fake.push(rawMessage(0x05, kCapiConf, 11, 1));
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.events.size() == 2;
    }));
    ASSERT_EQ(fake.sentCount(), 1u);
    const auto responseBytes = fake.sent(0);
    const TCapiMessageRecord response = decoded(responseBytes);
    EXPECT_EQ(response.Command, 0x02);
    EXPECT_EQ(response.Subcommand, kCapiResp);
    EXPECT_EQ(response.Messagenumber, 10);
    EXPECT_EQ(response.Reject, 1);
}

TEST_F(ReceiveTest, AnAnsweredIndicationGetsNoDefaultResponse) {
    RecordingDispatch capi;
    capi.answerIndications = true;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    fake.push(rawMessage(0x02, kCapiInd, 10, 0x101, [](TCapiMessageRecord& r) { r.CIPValue = 1; }));
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.events.size() == 1;
    }));
    EXPECT_EQ(fake.sentCount(), 0u);
}

TEST_F(ReceiveTest, AConfirmationReleasesItsWaiterEvenBeforeTheWaitBegins) {
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    auto first = capi.AddWaiter(4711);
    auto second = capi.AddWaiter(4711);
    auto indication = capi.AddWaiter(4712);
    fake.push(rawMessage(0x05, kCapiConf, 4711, 1));
    fake.push(rawMessage(0x08, kCapiInd, 4712, 1));
    ASSERT_TRUE(eventually([&] { return fake.pending() == 0; }));
    // The window thread has not dispatched anything: the waiter was set on arrival.
    EXPECT_TRUE(capi.WaitForWaiter(*first));
    EXPECT_FALSE(second->Wait(steadyClock(), 0)) << "one message releases one waiter";
    EXPECT_FALSE(indication->Wait(steadyClock(), 0)) << "only a confirmation releases a waiter";
    capi.RemoveWaiter(first);
    capi.RemoveWaiter(second);
    capi.RemoveWaiter(indication);
}

// A core whose timer ticks are only counted.
class TickCounter : public RecordingDispatch {
  public:
    using RecordingDispatch::RecordingDispatch;
    void TimerTick() override { ++ticks; }
    std::atomic<int> ticks{0};
};

TEST(TimerThreadTest, FastTicksLastTwoSecondsThenSlowTicks) {
    platform::MessageLoop loop;
    ManualClock clock;
    TickCounter core(nullptr, clock);
    auto timer = TWin32Thread::Create<TCapiTimerThread>(false, core, clock);
    // The thread starts slow; the speed-up comes while it is in its first wait.
    ASSERT_TRUE(eventually([&] { return clock.waiters() == 1; }));
    ASSERT_TRUE(timer->SetMode(TCapiTimerThread::kModeFast));

    // Each step ends the wait the thread is in and lets it enter the next one.
    auto step = [&](Millis ms) {
        ASSERT_TRUE(eventually([&] { return clock.waiters() == 1; }));
        const int before = core.ticks;
        clock.advance(ms);
        ASSERT_TRUE(eventually([&] { return core.ticks == before + 1; }));
        ASSERT_TRUE(eventually([&] { return clock.waiters() == 1; }));
    };
    // Lowering the mode takes effect after the slow wait the thread was in.
    step(1000);
    for (int i = 1; i < 40; ++i) {
        step(50);
        EXPECT_EQ(timer->GetMode(), TCapiTimerThread::kModeFast) << "fast tick " << i;
    }
    step(50);
    EXPECT_EQ(timer->GetMode(), TCapiTimerThread::kModeSlow) << "after 40 fast ticks";
    const int before = core.ticks;
    clock.advance(999);
    EXPECT_EQ(core.ticks, before) << "slow ticks come every 1000 ms";
    clock.advance(1);
    EXPECT_TRUE(eventually([&] { return core.ticks == before + 1; }));

    EXPECT_FALSE(timer->SetMode(3));
    EXPECT_FALSE(timer->SetMode(-1));
    EXPECT_TRUE(timer->Stop());
}

}  // namespace
}  // namespace korvane::test
