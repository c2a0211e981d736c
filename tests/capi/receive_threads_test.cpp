// The road from the library's receive side into the window thread: queue order and flow
// control, default responses, confirmation waiters and the timer thread's cadence.
#include "capi/receive_threads.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "capi/basic.h"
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
        fake.push(rawMessage(kCommandListen, kCapiConf, n, 1));  // LISTEN_CONF to controller 1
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

// Messages that wait when the application registers: the receive thread fetches them from
// its first moment on, stops at the backlog before the window thread has done anything, and
// every one is handled in order.
TEST_F(ReceiveTest, MessagesWaitingAtRegistrationAreFetchedFromTheReceiveThreadsStart) {
    for (std::uint16_t n = 1; n <= 8; ++n) {
        fake.push(rawMessage(kCommandListen, kCapiConf, n, 1));
    }
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(2, 7, 2048));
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
    fake.push(rawMessage(kCommandConnect, kCapiInd, 10, 0x101,
                         [](TCapiMessageRecord& r) { r.CIPValue = 1; }));
    fake.push(rawMessage(kCommandListen, kCapiConf, 11, 1));
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.events.size() == 2;
    }));
    ASSERT_EQ(fake.sentCount(), 1u);
    const auto responseBytes = fake.sent(0);
    const TCapiMessageRecord response = decoded(responseBytes);
    EXPECT_EQ(response.Command, kCommandConnect);
    EXPECT_EQ(response.Subcommand, kCapiResp);
    EXPECT_EQ(response.Messagenumber, 10);
    EXPECT_EQ(response.Reject, 1);
}

TEST_F(ReceiveTest, AnAnsweredIndicationGetsNoDefaultResponse) {
    RecordingDispatch capi;
    capi.answerIndications = true;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    fake.push(rawMessage(kCommandConnect, kCapiInd, 10, 0x101,
                         [](TCapiMessageRecord& r) { r.CIPValue = 1; }));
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
    fake.push(rawMessage(kCommandListen, kCapiConf, 4711, 1));
    fake.push(rawMessage(kCommandInfo, kCapiInd, 4712, 1));
    ASSERT_TRUE(eventually([&] { return fake.pending() == 0; }));
    // The window thread has not dispatched anything: the waiter was set on arrival.
    EXPECT_TRUE(capi.WaitForWaiter(*first));
    EXPECT_FALSE(second->Wait(steadyClock(), 0)) << "one message releases one waiter";
    EXPECT_FALSE(indication->Wait(steadyClock(), 0)) << "only a confirmation releases a waiter";
    capi.RemoveWaiter(first);
    capi.RemoveWaiter(second);
    capi.RemoveWaiter(indication);
}

TEST_F(ReceiveTest, APutWaitsWhileTheReceiveThreadIsInsideTheLibrary) {
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    // The library's get stays inside until another call begins (or 300 ms pass).
    fake.holdGet(300);
    fake.push(rawMessage(kCommandListen, kCapiConf, 1, 1));
    ASSERT_TRUE(eventually([&] { return fake.getHolding() != 0; }));
    TCapiMessageRecord record;
    EXPECT_EQ(capi.ListenReq(record, 1, 2, 0, 0, 0, {}, {}), 0);
    EXPECT_EQ(fake.overlaps(), 0u) << "a put ran while the receive thread was in the library";
    fake.holdGet(0);
}

TEST_F(ReceiveTest, SendsAndReceivesNeverOverlapInTheLibrary) {
    RecordingDispatch capi;
    capi.answerIndications = true;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    constexpr int kRounds = 200;
    for (std::uint16_t n = 1; n <= kRounds; ++n) {
        fake.push(rawMessage(kCommandInfo, kCapiInd, n, 1));
        TCapiMessageRecord record;
        capi.InfoResp(record, 1, n);
        loop.processMessages();
    }
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.events.size() == kRounds;
    }));
    EXPECT_EQ(fake.overlaps(), 0u);
}

TEST_F(ReceiveTest, ARequestWaitedForInsideAHandlerKeepsArrivalOrder) {
    TCapiInstance<NestingPhone> capi(fake);
    capi.ListenEnabled = false;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    fake.autoConfirm(1);
    fake.push(rawMessage(kCommandInfo, kCapiInd, 1, 1));
    fake.push(rawMessage(kCommandInfo, kCapiInd, 2, 1));
    // Both are queued before the window thread takes them as one batch.
    ASSERT_TRUE(eventually([&] { return capi.QueuedMessageCount() == 2; }));
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.events.size() == 4;
    }));
    EXPECT_EQ(capi.events, (std::vector<std::string>{"INFO_IND #1", "INFO_IND #2", "INFO_IND #3",
                                                     "LISTEN_CONF"}));
}

// The receive thread against a library whose wait or get fails at once, with time on a
// manual clock: it backs off (waiting on the clock), traces the failure once, and a release
// still ends its back-off at once.
TEST(ReceiveFailureTest, AFailingLibraryIsRetriedAfterAPauseAndTracedOnce) {
    platform::MessageLoop loop;
    FakeCapi fake;
    ManualClock clock;
    RecordingDispatch capi(nullptr, clock);
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    // The timer thread waits on the clock too; its ticks need the window thread.
    const auto bothWaiting = [&] {
        loop.processMessages();
        return clock.waiters() == 2;
    };
    struct Case {
        unsigned waitInfo, getInfo;
    };
    const Case cases[] = {{0x1108, 0}, {0, 0x1108}, {0, 0x1104}};
    for (const Case& c : cases) {
        fake.fail(c.waitInfo, c.getInfo);
        // The receive thread goes into its pause and calls nothing while the clock stands.
        ASSERT_TRUE(eventually(bothWaiting, 3000))
            << "no pause after a failure " << c.waitInfo << "/" << c.getInfo;
        const unsigned waits = fake.calls(3);
        EXPECT_EQ(clock.waiters(), 2);
        EXPECT_EQ(fake.calls(3), waits);
        clock.advance(TCapiWaitForSignalThread::kRetryPauseMs);
        ASSERT_TRUE(eventually([&] { return bothWaiting() && fake.calls(3) > waits; }));
        // Back to normal: a message gets through.
        fake.fail(0, 0);
        clock.advance(TCapiWaitForSignalThread::kRetryPauseMs);
        const std::uint16_t number = static_cast<std::uint16_t>(10 + (&c - cases));
        fake.push(rawMessage(kCommandListen, kCapiConf, number, 1));
        ASSERT_TRUE(eventually([&] {
            loop.processMessages();
            return !capi.events.empty() &&
                   capi.events.back() == "LISTEN_CONF line 1 #" + std::to_string(number);
        }));
    }
    const auto failures = std::count_if(capi.trace.begin(), capi.trace.end(), [](const auto& t) {
        return t.find("CAPI receive failed") != std::string::npos;
    });
    EXPECT_EQ(failures, 3) << "one trace line per run of failures";

    // A release ends the pause without the clock moving.
    fake.fail(0x1108, 0);
    ASSERT_TRUE(eventually(bothWaiting));
    EXPECT_TRUE(capi.Release());
    EXPECT_FALSE(capi.Registered());
}

// A core whose timer ticks are only counted.
class TickCounter : public RecordingDispatchLayer {
  public:
    using RecordingDispatchLayer::RecordingDispatchLayer;
    void TimerTick() override { ++ticks; }
    std::atomic<int> ticks{0};
};

TEST(TimerThreadTest, FastTicksLastTwoSecondsThenSlowTicks) {
    platform::MessageLoop loop;
    ManualClock clock;
    TCapiInstance<TickCounter> core(nullptr, clock);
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
