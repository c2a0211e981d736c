// The receive path without a receive thread, against a stand-in library that gives the
// application's descriptor: a burst is fetched in one turn of the window thread's loop and
// handled in arrival order, a request waiting for its confirmation fetches meanwhile, and a
// descriptor that fails hands the fetching to the receive thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capi/basic.h"
#include "capi/receive_threads.h"
#include "tests/capi/engine_fixture.h"

namespace korvane::test {
namespace {

class ReceiveOnLoopTest : public ::testing::Test {
  protected:
    platform::MessageLoop loop;
    FakeCapi fake{"descriptor"};
};

TEST_F(ReceiveOnLoopTest, ABurstIsFetchedInOneTurnAndHandledInArrivalOrder) {
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    ASSERT_TRUE(capi.ReceivesOnWindowThread());
    EXPECT_EQ(loop.watchedDescriptors().size(), 1u);
    // More than one batch: the rest follows in the next turn, behind the first batch.
    const int burst = TCapiCore::kReceiveBatch + 6;
    std::vector<std::string> expected;
    for (int i = 1; i <= burst; ++i) {
        const auto number = static_cast<std::uint16_t>(i);
        if (i % 3 == 0) {
            fake.push(rawMessage(kCommandListen, kCapiConf, number, 1));
            expected.push_back("LISTEN_CONF line 1 #" + std::to_string(i));
        } else {
            fake.push(rawMessage(kCommandInfo, kCapiInd, number, 1));
            expected.push_back("INFO_IND line 1 #" + std::to_string(i));
        }
    }
    loop.waitAndProcess(kInfinite);
    EXPECT_EQ(capi.events.size(), static_cast<std::size_t>(TCapiCore::kReceiveBatch));
    ASSERT_TRUE(pumpLoopUntil(loop, [&] { return capi.events.size() == expected.size(); }));
    EXPECT_EQ(capi.events, expected);
    EXPECT_EQ(fake.calls(3), 0u) << "something waited in the library";
    // Every indication had its default response, in order, from the window thread.
    EXPECT_EQ(fake.sentCount(), static_cast<unsigned>(burst - burst / 3));

    EXPECT_TRUE(capi.Release());
    EXPECT_FALSE(capi.ReceivesOnWindowThread());
    EXPECT_TRUE(loop.watchedDescriptors().empty());
}

TEST_F(ReceiveOnLoopTest, ARequestWaitingForItsConfirmationFetchesTheMessagesBeforeIt) {
    TCapiInstance<NestingPhone> capi(fake);
    capi.ListenEnabled = false;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    ASSERT_TRUE(capi.ReceivesOnWindowThread());
    fake.autoConfirm(1);
    fake.push(rawMessage(kCommandInfo, kCapiInd, 1, 1));
    fake.push(rawMessage(kCommandInfo, kCapiInd, 2, 1));
    ASSERT_TRUE(pumpLoopUntil(loop, [&] { return capi.events.size() == 4; }));
    EXPECT_EQ(capi.events, (std::vector<std::string>{"INFO_IND #1", "INFO_IND #2", "INFO_IND #3",
                                                     "LISTEN_CONF"}));
    EXPECT_TRUE(std::none_of(capi.trace.begin(), capi.trace.end(), [](const std::string& t) {
        return t.find("not CONFIRMED") != std::string::npos;
    })) << "the request waited in vain: nobody fetched its confirmation";
}

// A descriptor that stays readable while the library has nothing to hand out (a peer that
// closed its socket): the receive thread takes over, traces the failure once and retries at
// its pace, on a manual clock.
TEST(ReceiveOnLoopFailureTest, AFailingDescriptorHandsTheFetchingToTheReceiveThread) {
    platform::MessageLoop loop;
    FakeCapi fake("descriptor");
    ManualClock clock;
    RecordingDispatch capi(nullptr, clock);
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    ASSERT_TRUE(capi.ReceivesOnWindowThread());
    fake.fail(0, 0x1108);
    loop.waitAndProcess(kInfinite);
    EXPECT_FALSE(capi.ReceivesOnWindowThread());
    EXPECT_TRUE(loop.watchedDescriptors().empty());
    // The receive thread fails too and pauses on the clock (beside the timer thread).
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return clock.waiters() == 2;
    }));
    fake.fail(0, 0);
    clock.advance(TCapiWaitForSignalThread::kRetryPauseMs);
    fake.push(rawMessage(kCommandListen, kCapiConf, 5, 1));
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.events == std::vector<std::string>{"LISTEN_CONF line 1 #5"};
    }));
    const auto failures = std::count_if(capi.trace.begin(), capi.trace.end(), [](const auto& t) {
        return t.find("CAPI receive failed") != std::string::npos;
    });
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(capi.Release());
}

TEST(ReceiveOnLoopChoiceTest, TheReceiveThreadFetchesWhereNoDescriptorIsGivenOrItIsAskedFor) {
    struct Case {
        const char* variant;
        const char* receiveThread;  // $KORVANE_CAPI_RECEIVE_THREAD, or null
        bool onWindowThread;
    };
    const Case cases[] = {
        {"descriptor", nullptr, true},
        {"descriptor", "1", false},
        {"full", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + (c.receiveThread ? c.receiveThread : "-"));
        platform::MessageLoop loop;
        FakeCapi fake(c.variant);
        if (c.receiveThread != nullptr) {
            ::setenv("KORVANE_CAPI_RECEIVE_THREAD", c.receiveThread, 1);
        }
        RecordingDispatch capi;
        ASSERT_TRUE(capi.Register(1, 2, 2048));
        ::unsetenv("KORVANE_CAPI_RECEIVE_THREAD");
        EXPECT_EQ(capi.ReceivesOnWindowThread(), c.onWindowThread);
        fake.push(rawMessage(kCommandListen, kCapiConf, 9, 1));
        ASSERT_TRUE(pumpLoopUntil(loop, [&] { return capi.events.size() == 1; }));
        EXPECT_TRUE(capi.Release());
    }
}

}  // namespace
}  // namespace korvane::test
