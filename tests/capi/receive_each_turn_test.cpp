// While a call's data flows, the window thread's waits leave the application's descriptor
// out and every turn of its loop fetches what waits, in arrival order; a turn comes at the
// latest one block after the last fetch; any request other than data brings the descriptor
// back at once. Against the stand-in library that gives the descriptor, on a manual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "capi/basic.h"
#include "capi/capi_instance.h"
#include "tests/capi/engine_fixture.h"

namespace korvane::test {
namespace {

constexpr std::uint32_t kNcci = 0x10101;
constexpr std::uint32_t kPlci = 0x101;

// A telephone that notes the data messages it handles, in order.
class NotingPhone : public TCapiBasic {
  public:
    using TCapiBasic::TCapiBasic;
    std::vector<std::string> events;

    void HandleDataB3Ind(TCapiLine& l, TCapiMessageRecord& r) override {
        note("DATA_B3_IND", r);
        TCapiBasic::HandleDataB3Ind(l, r);
    }
    void HandleDataB3Conf(TCapiLine& l, TCapiMessageRecord& r) override {
        note("DATA_B3_CONF", r);
        TCapiBasic::HandleDataB3Conf(l, r);
    }
    void DoTrace(const std::string&) override {}
    void DoDataReceived(TCapiLine&, const std::uint8_t* data, std::size_t length) override {
        received.push_back(length == 0 ? std::string() : std::string(data, data + length));
    }
    std::vector<std::string> received;

  private:
    void note(const char* what, const TCapiMessageRecord& r) {
        events.push_back(std::string(what) + " #" + std::to_string(r.Messagenumber));
    }
};

class ReceiveEachTurnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        capi.ListenEnabled = false;  // the stand-in library answers no LISTEN_REQ
        ASSERT_TRUE(capi.Register(2, 7, 2048));
        ASSERT_TRUE(capi.ReceivesOnWindowThread());
        line = capi.GetCallLine(1);
        TCapiLine& l = capi.GetLine(line);
        l.Outgoing = 1;
        l.PLCI = kPlci;
        l.NCCI = kNcci;
        l.State = kLineConnected;
    }

    // One block of voice, as the sound card's pace writes it (the earlier ones confirmed).
    void writeBlock() {
        for (int handle = 0; handle < 7; ++handle) {
            capi.GetLine(line).ReleaseBlock(handle);
        }
        const std::vector<std::uint8_t> block(160, 0x55);
        std::size_t written = 0;
        ASSERT_TRUE(capi.Write(line, block.data(), block.size(), written));
        ASSERT_EQ(written, block.size());
    }
    void pushIndication(std::uint16_t number) {
        fake.pushData(rawMessage(kCommandDataB3, kCapiInd, number, kNcci,
                                 [](TCapiMessageRecord& r) { r.DataLength = 4; }),
                      "voic");
    }
    void pushConfirmation(std::uint16_t number) {
        fake.push(rawMessage(kCommandDataB3, kCapiConf, number, kNcci,
                             [&](TCapiMessageRecord& r) { r.DataHandle = number % 7; }));
    }
    bool watchedByTheWaits() const { return loop.watchedDescriptors().size() == 1; }

    ManualClock clock;
    platform::MessageLoop loop{clock};
    FakeCapi fake{"descriptor"};
    TCapiInstance<NotingPhone> capi{nullptr, clock};
    std::uint32_t line = 0;
};

TEST_F(ReceiveEachTurnTest, WrittenBlocksTakeTheDescriptorOutOfTheWaitsAndEachTurnFetchesInOrder) {
    EXPECT_TRUE(watchedByTheWaits());
    EXPECT_FALSE(capi.ReceivesEachTurn());
    writeBlock();
    EXPECT_TRUE(capi.ReceivesEachTurn());
    EXPECT_FALSE(watchedByTheWaits()) << "a DATA_B3_IND would still wake the window thread";
    EXPECT_EQ(loop.nextTimerDelay(), TCapiCore::kDataBlockMs) << "nothing may wait longer";

    // Whatever wakes the window thread next (here the sound card's post), its turn first
    // fetches and handles what waits, in arrival order.
    platform::MessageTarget soundCard(loop, [&](const platform::Message&) -> platform::LResult {
        capi.events.push_back("sound card");
        return 0;
    });
    pushConfirmation(1);
    pushIndication(2);
    pushIndication(3);
    platform::postMessage(soundCard.handle(), platform::kWmUser);
    loop.waitAndProcess(kInfinite);
    EXPECT_EQ(capi.events, (std::vector<std::string>{"DATA_B3_CONF #1", "DATA_B3_IND #2",
                                                     "DATA_B3_IND #3", "sound card"}));
    EXPECT_TRUE(capi.ReceivesEachTurn()) << "a DATA_B3_RESP is no signalling";
    EXPECT_EQ(fake.calls(3), 0u) << "something waited in the library";
}

TEST_F(ReceiveEachTurnTest, ABurstIsFetchedInBatchesInOneTurnEach) {
    writeBlock();
    const int burst = TCapiCore::kReceiveBatch + 6;
    std::vector<std::string> expected;
    for (int i = 1; i <= burst; ++i) {
        pushConfirmation(static_cast<std::uint16_t>(i));
        expected.push_back("DATA_B3_CONF #" + std::to_string(i));
    }
    loop.processMessages();
    EXPECT_EQ(capi.events.size(), static_cast<std::size_t>(TCapiCore::kReceiveBatch));
    loop.processMessages();
    EXPECT_EQ(capi.events, expected);
    EXPECT_TRUE(capi.ReceivesEachTurn());
}

// The fetched messages' buffers are reused for the next ones: each indication still gets
// exactly its own bytes, whether it is longer or shorter than the one before or has none.
TEST_F(ReceiveEachTurnTest, EachIndicationGetsItsOwnBytesWhateverCameBefore) {
    writeBlock();
    const std::vector<std::string> blocks = {
        std::string(160, 'a'), "bc", "",   std::string(2048, 'd'), "e",
        std::string(300, 'f'), "",   "gh", std::string(161, 'i'),  "j",
        std::string(159, 'k'),
    };
    std::uint16_t number = 0;
    for (const std::string& block : blocks) {
        // Behind a confirmation, which has no data of its own.
        pushConfirmation(++number);
        const auto indication =
            rawMessage(kCommandDataB3, kCapiInd, ++number, kNcci, [&](TCapiMessageRecord& r) {
                r.DataLength = static_cast<std::uint16_t>(block.size());
            });
        if (block.empty()) {
            fake.push(indication);  // names no receive buffer at all
        } else {
            fake.pushData(indication, block);
        }
        loop.processMessages();  // one fetch a turn: the buffers go round
    }
    EXPECT_EQ(capi.received, blocks);
    // Seven in one burst: more at once than the buffers kept from before.
    capi.received.clear();
    for (const std::string& block : std::vector<std::string>(blocks.begin(), blocks.begin() + 7)) {
        const auto indication =
            rawMessage(kCommandDataB3, kCapiInd, ++number, kNcci, [&](TCapiMessageRecord& r) {
                r.DataLength = static_cast<std::uint16_t>(block.size());
            });
        block.empty() ? fake.push(indication) : fake.pushData(indication, block);
    }
    loop.processMessages();
    EXPECT_EQ(capi.received, std::vector<std::string>(blocks.begin(), blocks.begin() + 7));
}

TEST_F(ReceiveEachTurnTest, ARequestOtherThanDataBringsTheDescriptorBackAtOnceAndKeepsIt) {
    struct Case {
        const char* name;
        std::function<void(NotingPhone&)> put;
    };
    const Case cases[] = {
        {"INFO_REQ",
         [](NotingPhone& capi) {
             TCapiMessageRecord r;
             capi.InfoReq(r, kPlci, capi.NextMessageNumber(), {}, {});
         }},
        {"CONNECT_B3_ACTIVE_RESP",
         [](NotingPhone& capi) {
             TCapiMessageRecord r;
             capi.ConnectB3ActiveResp(r, kNcci, 7);
         }},
        {"MANUFACTURER_REQ put raw",
         [](NotingPhone& capi) {
             const std::vector<std::uint8_t> data{1, 2, 3};
             capi.PutRawRequest(capi.ApplID(), capi.NextMessageNumber(), 1, 0x1234, data);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(TCapiCore::kSignallingActiveMs);
        writeBlock();
        ASSERT_TRUE(capi.ReceivesEachTurn());
        c.put(capi);
        EXPECT_FALSE(capi.ReceivesEachTurn());
        EXPECT_TRUE(watchedByTheWaits()) << "its answer would wait for the next turn";
        // The answers to it (and the indications after them) keep waking the thread while
        // the data goes on.
        clock.advance(TCapiCore::kSignallingActiveMs - 1);
        writeBlock();
        EXPECT_FALSE(capi.ReceivesEachTurn());
        clock.advance(1);
        writeBlock();
        EXPECT_TRUE(capi.ReceivesEachTurn());
    }
}

TEST_F(ReceiveEachTurnTest, WhenThePaceStopsATurnFetchesWithinABlockAndTheDescriptorReturns) {
    writeBlock();
    pushIndication(1);
    // No other wake-up comes: the loop's waits end for the fetch (or for the CAPI tick).
    Millis since = 0;
    while (capi.ReceivesEachTurn()) {
        const Millis wait = loop.nextTimerDelay();
        ASSERT_LE(wait, TCapiCore::kDataBlockMs);
        clock.advance(wait);
        since += wait;
        loop.processMessages();
        if (since <= TCapiCore::kDataBlockMs) {
            EXPECT_EQ(capi.events, std::vector<std::string>{"DATA_B3_IND #1"});
        }
        ASSERT_LE(since, TCapiCore::kDataFlowingMs + TCapiCore::kDataBlockMs);
    }
    EXPECT_GE(since, TCapiCore::kDataFlowingMs) << "the data counted as stopped too soon";
    EXPECT_TRUE(watchedByTheWaits());
    // An arrival now wakes the wait itself.
    pushIndication(2);
    loop.waitAndProcess(kInfinite);
    EXPECT_EQ(capi.events.back(), "DATA_B3_IND #2");
}

TEST(ReceiveEachTurnThreadTest, TheReceiveThreadPathIsUnchangedByTheData) {
    ManualClock clock;
    platform::MessageLoop loop{clock};
    FakeCapi fake{"descriptor"};
    ::setenv("KORVANE_CAPI_RECEIVE_THREAD", "1", 1);
    TCapiInstance<NotingPhone> capi{nullptr, clock};
    capi.ListenEnabled = false;
    ASSERT_TRUE(capi.Register(2, 7, 2048));
    ::unsetenv("KORVANE_CAPI_RECEIVE_THREAD");
    ASSERT_FALSE(capi.ReceivesOnWindowThread());
    const std::uint32_t line = capi.GetCallLine(1);
    TCapiLine& l = capi.GetLine(line);
    l.PLCI = kPlci;
    l.NCCI = kNcci;
    l.State = kLineConnected;
    const std::vector<std::uint8_t> block(160, 0x55);
    std::size_t written = 0;
    ASSERT_TRUE(capi.Write(line, block.data(), block.size(), written));
    EXPECT_FALSE(capi.ReceivesEachTurn());
    EXPECT_TRUE(loop.watchedDescriptors().empty());
    fake.push(rawMessage(kCommandDataB3, kCapiConf, 4, kNcci));
    ASSERT_TRUE(eventually([&] {
        loop.processMessages();
        return capi.events == std::vector<std::string>{"DATA_B3_CONF #4"};
    }));
    EXPECT_TRUE(capi.Release());
}

}  // namespace
}  // namespace korvane::test
