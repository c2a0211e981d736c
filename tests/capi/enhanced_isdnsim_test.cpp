// Supplementary services, DTMF and the outgoing queue end to end: the engine against the
// simulated network through the real libcapi20.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "capi/capi_instance.h"
#include "capi/enhanced.h"
#include "tests/capi/engine_fixture.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

// Controller 2 has no supplementary services in its profile.
const char* const kNetwork = R"(
[network]
no-answer = 20000

[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold tp ect 3pty mwi ccnr

[controller 2]
channels = 2
msn = 5561
options = internal

[party 100]
script = answer; echo
[party 101]
script = answer; wait 100000
)";

class Phone : public TCapiEnhanced {
  public:
    using TCapiEnhanced::TCapiEnhanced;

    std::map<std::uint32_t, std::vector<int>> states;
    std::vector<std::string> finished;
    std::vector<std::string> traces;
    std::vector<std::string> dtmfSent;
    std::string dtmfReceived;
    std::string received;
    int queueEmpty = 0;

    bool TraceWanted() const override { return true; }
    void DoTrace(const std::string& text) override {
        traces.push_back(text);
        TCapiEnhanced::DoTrace(text);
    }
    bool traced(const std::string& text) const {
        return std::find(traces.begin(), traces.end(), text) != traces.end();
    }
    void DoSyncStateChange(TCapiLine& line, std::uint8_t state) override {
        auto& list = states[line.LineNumber];
        if (list.empty() || list.back() != state) {
            list.push_back(state);
        }
        TCapiEnhanced::DoSyncStateChange(line, state);
    }
    void DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t,
                            bool failed) override {
        finished.push_back(GetRequestKindName(kind) + " line " + std::to_string(line.LineNumber) +
                           (failed ? " failed" : " ok"));
    }
    void DoDTMFSent(std::uint32_t line, const std::string& digits, std::uint32_t tag) override {
        dtmfSent.push_back(digits + " tag " + std::to_string(tag));
        TCapiEnhanced::DoDTMFSent(line, digits, tag);
    }
    void DoDTMFReceived(std::uint32_t, const std::string& digits) override {
        dtmfReceived += digits;
    }
    void DoSendQueueEmpty(TCapiLine&) override { ++queueEmpty; }
    void DoDataReceived(TCapiLine& line, const std::uint8_t* data, std::size_t length) override {
        received.append(reinterpret_cast<const char*>(data), length);
        TCapiEnhanced::DoDataReceived(line, data, length);
    }
};

class EnhancedTest : public ::testing::Test {
  protected:
    void SetUp() override { sim_ = std::make_unique<isdnsim::test::SimProcess>(kNetwork, true); }
    void start() {
        ASSERT_TRUE(phone.Register(3, 7, 2048)) << phone.ErrorCode();
        line1 = phone.GetCallLine(1);
        line2 = phone.GetCallLine(2);
        line3 = phone.GetCallLine(3);
    }
    void TearDown() override {
        phone.Release();
        sim_.reset();
    }

    void pumpUntil(const std::function<bool()>& ready, const std::string& what = "") {
        ASSERT_TRUE(eventually([&] {
            loop.waitAndProcess(10);
            return ready();
        })) << what
            << " states of line " << line1 << ": " << statesText(line1) << "; line " << line2
            << ": " << statesText(line2);
    }
    std::string statesText(std::uint32_t line) {
        std::string text;
        for (int s : phone.states[line]) {
            text += std::to_string(s) + " ";
        }
        return text;
    }
    void waitState(std::uint32_t line, int state) {
        pumpUntil([&] { return phone.GetLineState(line) == state; },
                  "waiting for state " + std::to_string(state) + ";");
    }
    void connect(std::uint32_t line, const std::string& number) {
        TCapiLine& l = phone.GetLine(line);
        l.CalledNumber.Digits = number;
        l.CalledNumber.NumberingPlan = 1;
        l.CallingNumber.Digits = "5551";
        l.CallingNumber.NumberingPlan = 1;
        ASSERT_TRUE(phone.MakeCall(line, 1)) << phone.ErrorCode();
        waitState(line, kLineConnected);
        phone.states[line].clear();
    }
    // Writes a pattern and waits until the echo party sends a piece of it back.
    void expectEcho(std::uint32_t line, unsigned seed) {
        const std::string mine = bytePattern(1600, seed);
        phone.received.clear();
        std::size_t sent = 0;
        pumpUntil([&] {
            std::size_t written = 0;
            phone.Write(line, reinterpret_cast<const std::uint8_t*>(mine.data()) + sent,
                        mine.size() - sent, written);
            sent += written;
            return sent == mine.size();
        });
        pumpUntil([&] { return phone.received.find(mine.substr(800, 32)) != std::string::npos; },
                  "echo of what was written;");
    }

    platform::MessageLoop loop;
    std::unique_ptr<isdnsim::test::SimProcess> sim_;
    TCapiInstance<Phone> phone;
    std::uint32_t line1 = 0;
    std::uint32_t line2 = 0;
    std::uint32_t line3 = 0;
};

TEST_F(EnhancedTest, RegisterQueriesTheServicesAndListensForTheirNotifications) {
    start();
    const TSupplServiceEntry& one = phone.SupplServices(1);
    // hold = bit 0, tp 1, ect 2, 3pty 3, mwi 8, ccnr 9
    EXPECT_EQ(one.SupportedServices, 0x30Fu);
    const std::array<bool, 11> want{true,  true,  true, true, false, false,
                                    false, false, true, true, false};
    EXPECT_EQ(one.Flags, want);
    // Only hold/retrieve and MWI of what is supported are notifications.
    EXPECT_EQ(one.ListenMask, 0x101u);
    EXPECT_TRUE(phone.traced("  Hold / Retrieve supported: yes"));
    EXPECT_TRUE(phone.traced("  Call-Forwarding supported: no"));
    EXPECT_TRUE(phone.traced("  reserved bits: n/a"));
    EXPECT_TRUE(phone.MWISupported(1));
    // Controller 2 has no supplementary services in its profile: it is not even asked.
    EXPECT_EQ(phone.SupplServices(2).SupportedServices, 0u);
    EXPECT_FALSE(phone.traced("GetFacilityInformation for controller #2"));
    EXPECT_FALSE(phone.MWISupported(2));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusSupplNotSupported);
    EXPECT_FALSE(phone.MWISupported(11));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidParameter);
}

TEST_F(EnhancedTest, ARefusedServicesQueryLeavesNothingSupported) {
    sim_->ok("fail getss conf=0x300E");
    start();
    EXPECT_EQ(phone.SupplServices(1).SupportedServices, 0u);
    EXPECT_EQ(phone.SupplServices(1).Flags, (std::array<bool, 11>{}));
    EXPECT_TRUE(phone.traced("  Hold / Retrieve supported: no"));
}

TEST_F(EnhancedTest, HoldAndRetrieveBringTheCallBack) {
    start();
    connect(line1, "100");
    ASSERT_TRUE(phone.Hold(line1)) << phone.ErrorCode();
    waitState(line1, kLineHeld);
    EXPECT_EQ(phone.GetLineStateText(line1), "Gehalten");
    ASSERT_TRUE(phone.Retrieve(line1)) << phone.ErrorCode();
    waitState(line1, kLineConnected);
    EXPECT_EQ(phone.states[line1],
              (std::vector<int>{kLineHolding, kLineHeld, kLineRetrieving, kLineRetrieved,
                                kLineDConnected, kLineBConnecting, kLineConnected}));
    EXPECT_EQ(phone.finished,
              (std::vector<std::string>{"fnMakeCall line " + std::to_string(line1) + " ok",
                                        "fnHold line " + std::to_string(line1) + " ok",
                                        "fnRetrieve line " + std::to_string(line1) + " ok"}));
    expectEcho(line1, 3);
}

TEST_F(EnhancedTest, FailedHoldConfirmationHangsUpAndFailedIndicationReconnects) {
    start();
    connect(line1, "100");
    sim_->ok("fail hold ind=0x3606");
    ASSERT_TRUE(phone.Hold(line1));
    pumpUntil([&] {
        return phone.traced(
            "Error in Facility IND (Hold): Supplementary service "
            "failure (invalidServedUserNr)");
    });
    waitState(line1, kLineConnected);
    EXPECT_EQ(phone.finished.back(), "fnHold line " + std::to_string(line1) + " failed");
    expectEcho(line1, 4);

    sim_->ok("fail hold conf=0x3010");
    ASSERT_TRUE(phone.Hold(line1));
    waitState(line1, kLineIdle);
    EXPECT_TRUE(phone.traced("Error in Facility CONF (Hold): Request not allowed in this state"));
}

TEST_F(EnhancedTest, ChecksRefuseWithTheirCodesAndQueryModeSendsNothing) {
    start();
    connect(line1, "100");
    struct Case {
        const char* what;
        std::function<bool()> run;
        std::int32_t code;
    };
    const Case cases[] = {
        {"hold of an idle line", [&] { return phone.Hold(line2); }, kCapiStatusInvalidState},
        {"hold of no line", [&] { return phone.Hold(99); }, kCapiStatusInvalidLine},
        {"retrieve of a line not held", [&] { return phone.Retrieve(line1); },
         kCapiStatusInvalidSupplState},
        {"suspend of an idle line", [&] { return phone.Suspend(line2, "x"); },
         kCapiStatusNoController},
        {"resume on a busy line", [&] { return phone.Resume(line1, "x"); },
         kCapiStatusInvalidState},
        {"conference without a held call", [&] { return phone.Begin3PTY(line1, line2); },
         kCapiStatusInvalidState},
        {"transfer to no line", [&] { return phone.ExplicitCallTransfer(line1, 0); },
         kCapiStatusInvalidLine},
        {"end of no conference", [&] { return phone.End3PTY(line1); }, kCapiStatusInvalidLine},
        {"hold and answer without a waiting call",
         [&] { return phone.AutoHoldAndAnswerCall(line1, line2); }, kCapiStatusInvalidState},
        {"DTMF on an idle line", [&] { return phone.SendDTMF(line2, "1", 100, 100, 0); },
         kCapiStatusInvalidState},
        {"1000 digits", [&] { return phone.SendDTMF(line1, std::string(1000, '1'), 100, 100, 0); },
         kCapiStatusInvalidParameter},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.run()) << c.what;
        EXPECT_EQ(phone.ErrorCode(), c.code) << c.what;
    }
    EXPECT_EQ(phone.PendingDtmfRequests(), 0u) << "nothing was sent for 1000 digits";

    phone.QueryMode = true;
    EXPECT_TRUE(phone.Hold(line1));
    EXPECT_TRUE(phone.SendDTMF(line1, "123", 100, 100, 0));
    phone.GetLine(line1).InbandDTMFSend = true;
    EXPECT_TRUE(phone.SendDTMF(line1, "123", 100, 100, 0));
    phone.QueryMode = false;
    EXPECT_TRUE(phone.GetLine(line1).DTMFSendList.empty()) << "in band honours the query mode";
    EXPECT_EQ(phone.PendingDtmfRequests(), 0u);
    for (int i = 0; i < 20; ++i) {
        loop.waitAndProcess(10);
    }
    EXPECT_EQ(phone.GetLineState(line1), kLineConnected);
    EXPECT_FALSE(phone.traced("Hold"));
}

TEST_F(EnhancedTest, AControllerWithoutSupplementaryServicesAnswersEveryOperationWith31) {
    start();
    phone.SetDefaultController(2);
    connect(line1, "100");
    connect(line2, "101");
    EXPECT_FALSE(phone.Hold(line1));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusSupplNotSupported);
    EXPECT_FALSE(phone.Suspend(line1, "p"));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusSupplNotSupported);
    EXPECT_FALSE(phone.Makeln(line1, line2));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);  // nothing is held
}

TEST_F(EnhancedTest, AParkedCallIsResumedOnAnotherLine) {
    start();
    connect(line1, "100");
    ASSERT_TRUE(phone.Suspend(line1, "park1")) << phone.ErrorCode();
    pumpUntil(
        [&] { return phone.states[line1].size() >= 2 && phone.GetLineState(line1) == kLineIdle; });
    EXPECT_EQ(phone.states[line1][0], kLineSuspending);
    EXPECT_EQ(phone.states[line1][1], kLineSuspended);

    phone.states[line2].clear();
    ASSERT_TRUE(phone.Resume(line2, "park1")) << phone.ErrorCode();
    waitState(line2, kLineConnected);
    EXPECT_EQ(phone.states[line2],
              (std::vector<int>{kLineResumeRequested, kLineResuming, kLineResumed, kLineBConnecting,
                                kLineConnected}));
    EXPECT_EQ(phone.finished.back(), "fnResume line " + std::to_string(line2) + " ok");
    expectEcho(line2, 5);

    // An identity the network does not know: the line goes back to idle.
    ASSERT_TRUE(phone.Resume(line3, "nothing"));
    waitState(line3, kLineIdle);
    EXPECT_EQ(phone.finished.back(), "fnResume line " + std::to_string(line3) + " failed");
}

TEST_F(EnhancedTest, DtmfThroughTheFacilityReachesTheParty) {
    start();
    connect(line1, "101");
    ASSERT_TRUE(phone.SendDTMF(line1, "12a#", 80, 80, 7)) << phone.ErrorCode();
    EXPECT_NE(sim_->ok("wait 1 digits=12A#").find("ok"), std::string::npos);
    pumpUntil([&] { return !phone.dtmfSent.empty(); });
    EXPECT_EQ(phone.dtmfSent, std::vector<std::string>{"12A# tag 7"});
    EXPECT_EQ(phone.PendingDtmfRequests(), 0u);

    ASSERT_TRUE(phone.ListenToDTMF(line1, true, 80, 80));
    pumpUntil([&] { return phone.GetLine(line1).ListenOption() == 1; });
    sim_->ok("do 1 dtmf 45");
    pumpUntil([&] { return phone.dtmfReceived == "45"; });
    ASSERT_TRUE(phone.ListenToDTMF(line1, false, 80, 80));
    pumpUntil([&] {
        return phone.traced("DTMF StopListen succeeded on line " + std::to_string(line1) + ".");
    });
    EXPECT_EQ(phone.GetLine(line1).ListenOption(), 0);
}

TEST_F(EnhancedTest, QueuedAudioReachesTheNetworkCompleteAndInOrder) {
    start();
    connect(line1, "101");
    const std::string audio = bytePattern(80000, 9);  // ten seconds
    TDataQueue& queue = phone.GetLine(line1).SendQueue();
    queue.SetCapacity(100000);
    queue.SetMaxUnreadData(100000);
    phone.QueueSendData(line1, reinterpret_cast<const std::uint8_t*>(audio.data()), audio.size());
    EXPECT_EQ(queue.UnreadCount(), 80000);
    pumpUntil([&] { return phone.queueEmpty > 0; }, "queue drained;");
    EXPECT_NE(sim_->ok("wait 1 rx=80000").find("ok"), std::string::npos);
    for (int i = 0; i < 10; ++i) {
        loop.waitAndProcess(10);
    }
    EXPECT_EQ(phone.queueEmpty, 1);
    ASSERT_TRUE(phone.HangUp(line1, 0));
    waitState(line1, kLineIdle);
    sim_->ok("wait 1 state=cleared");
    const std::string recorded = sim_->readFile("call-1.al");
    EXPECT_EQ(recorded.size(), audio.size());
    EXPECT_TRUE(recorded == audio) << "the network received the queued audio in order";
}

TEST_F(EnhancedTest, InBandDigitsGoThroughTheQueueOncePerDigit) {
    start();
    connect(line1, "101");
    phone.GetLine(line1).InbandDTMFSend = true;
    ASSERT_TRUE(phone.SendDTMF(line1, "12#", 100, 100, 3));
    pumpUntil([&] { return phone.dtmfSent.size() == 3 && phone.queueEmpty > 0; });
    EXPECT_EQ(phone.dtmfSent, (std::vector<std::string>{"1 tag 3", "2 tag 3", "# tag 3"}));
    EXPECT_NE(sim_->ok("wait 1 rx=4800").find("ok"), std::string::npos);
}

}  // namespace
}  // namespace korvane::test
