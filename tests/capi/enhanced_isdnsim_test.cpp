// Supplementary services, DTMF and the outgoing queue end to end: the engine against the
// simulated network through the real libcapi20.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "audio/codec/alaw.h"
#include "capi/capi_instance.h"
#include "capi/dtmf.h"
#include "capi/enhanced.h"
#include "tests/capi/engine_fixture.h"
#include "tests/capi/outside_tools.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

// Controller 2 has no supplementary services in its profile.
const char* const kEnhancedIsdnsimNetwork = R"(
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
[party 110]
script = answer; tone 400
[party 111]
script = answer; tone 1000

[caller waiting]
from = 5550199
to = 5551
script = wait 100000
)";

// The engine under test with its callbacks overridden to record what they report, so a test can
// compare order and content afterwards. The trace, state, digit-sent and data overrides also call
// the base class; the finished, digit-received, queue-empty and journal overrides only record.
class EnhancedPhone : public TCapiEnhanced {
  public:
    using TCapiEnhanced::TCapiEnhanced;

    // Per line number, the states in the order they were reported. connect() empties the entry of
    // its line and heldAndActive() empties the whole map, so a test usually sees only what
    // followed its own setup.
    std::map<std::uint32_t, std::vector<int>> states;
    std::vector<std::string> finished;
    // Grows for the whole test and is not emptied by any helper, so a text traced during setup
    // still counts as traced at the end.
    std::vector<std::string> traces;
    std::vector<std::string> dtmfSent;
    std::string dtmfReceived;
    // One buffer for all lines: audio from two connected lines is appended in order of arrival and
    // cannot be told apart afterwards.
    std::string received;
    int queueEmpty = 0;
    std::vector<int> mwiChanges;

    bool TraceWanted() const override { return true; }
    void DoTrace(const std::string& text) override {
        traces.push_back(text);
        TCapiEnhanced::DoTrace(text);
    }
    // Compares whole trace entries, not parts of them, so the text must match to the last
    // character, including the two leading blanks of the indented service lines.
    bool traced(const std::string& text) const {
        return std::find(traces.begin(), traces.end(), text) != traces.end();
    }
    void DoSyncStateChange(TCapiLine& line, std::uint8_t state) override {
        auto& list = states[line.LineNumber];
        // A state reported twice in a row is kept once, so reports of 5, 5, 6 are stored as 5, 6.
        // A state that comes back later is stored again, which is how a test sees a line return to
        // kLineConnected.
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
    void DoMWIJournalChanged(int index) override { mwiChanges.push_back(index); }
    void DoDataReceived(TCapiLine& line, const std::uint8_t* data, std::size_t length) override {
        received.append(reinterpret_cast<const char*>(data), length);
        TCapiEnhanced::DoDataReceived(line, data, length);
    }
};

class EnhancedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only the simulator is started here. Registration is left to start(), so that a test can
        // first order a failure for a request the engine makes while registering.
        sim_ = std::make_unique<isdnsim::test::SimProcess>(kEnhancedIsdnsimNetwork, true);
    }
    // Must run before any other use of the phone in a test, as it also fills in the line numbers.
    // It can run again after a Release(), and then fetches the numbers afresh.
    void start() {
        ASSERT_TRUE(phone.Register(3, 7, 2048)) << phone.ErrorCode();
        line1 = phone.GetCallLine(1);
        line2 = phone.GetCallLine(2);
        line3 = phone.GetCallLine(3);
    }
    void TearDown() override {
        // The engine is released while the simulator is still there to answer; the other order
        // would leave it talking to a process that has gone.
        phone.Release();
        sim_.reset();
    }

    void pumpUntil(const std::function<bool()>& ready, const std::string& what = "",
                   int boundMs = 10000) {
        ASSERT_TRUE(eventually(
            [&] {
                // The loop turns before each question, so `ready` sees the effect of the latest
                // events. It is asked many times and may do work of its own, as expectEcho() does
                // with its writes.
                loop.waitAndProcess(10);
                return ready();
            },
            boundMs))
            << what << " states of line " << line1 << ": " << statesText(line1) << "; line "
            << line2 << ": " << statesText(line2);
    }
    std::string statesText(std::uint32_t line) {
        std::string text;
        for (int s : phone.states[line]) {
            text += std::to_string(s) + " ";
        }
        return text;
    }
    // Looks at the present state at the end of a loop turn, not at the history. A state the line
    // merely passes through can be missed here; tests that care about those read `states` instead.
    void waitState(std::uint32_t line, int state) {
        pumpUntil([&] { return phone.GetLineState(line) == state; },
                  "waiting for state " + std::to_string(state) + ";");
    }
    // Calls the number and returns once the line is connected. The states on the way there are
    // dropped, so the next entry for this line is the first change after the connection.
    void connect(std::uint32_t line, const std::string& number) {
        setCallNumbers(phone.GetLine(line), number);
        ASSERT_TRUE(phone.MakeCall(line, 1)) << phone.ErrorCode();
        waitState(line, kLineConnected);
        phone.states[line].clear();
    }
    // Writes a pattern and waits until the echo party sends a piece of it back.
    void expectEcho(std::uint32_t line, unsigned seed) {
        const std::string mine = bytePattern(1600, seed);
        phone.received.clear();
        std::size_t sent = 0;
        // One write may take less than it is offered, so each turn offers the rest from `sent` on.
        // `written` starts at 0 each time, so a write that takes nothing is simply tried again at
        // the next turn.
        pumpUntil([&] {
            std::size_t written = 0;
            phone.Write(line, reinterpret_cast<const std::uint8_t*>(mine.data()) + sent,
                        mine.size() - sent, written);
            sent += written;
            return sent == mine.size();
        });
        // Looks for 32 bytes from the middle of the 1600 rather than the whole pattern, so audio
        // missing at either end of the echo, or other audio around it, does not matter.
        pumpUntil([&] { return phone.received.find(mine.substr(800, 32)) != std::string::npos; },
                  "echo of what was written;");
    }

    // Line 1 holds a call to `first`, line 2 is connected to `second`.
    void heldAndActive(const std::string& first, const std::string& second) {
        // The first call has to be on hold before the second is made. The simulator numbers calls
        // in the order they were set up, so `first` becomes call 1 and `second` call 2 in its
        // orders and file names.
        connect(line1, first);
        ASSERT_TRUE(phone.Hold(line1)) << phone.ErrorCode();
        waitState(line1, kLineHeld);
        connect(line2, second);
        phone.states.clear();
        phone.finished.clear();
    }
    // Joins a held call to 110 (call 1) and an active one to 111 (call 2) in the network, which
    // then clears both lines.
    void transfer110And111() {
        // Registers by itself, so a test that uses this helper does not call start() as well.
        start();
        heldAndActive("110", "111");
        ASSERT_TRUE(phone.ExplicitCallTransfer(line1, line2)) << phone.ErrorCode();
        pumpUntil([&] {
            return phone.GetLineState(line1) == kLineIdle && phone.GetLineState(line2) == kLineIdle;
        });
    }
    // Clears call 1 on line 1 and compares what its party received with `audio`.
    void hangUpAndExpectRecorded(const std::string& audio) {
        ASSERT_TRUE(phone.HangUp(line1, 0));
        waitState(line1, kLineIdle);
        // The recording is read only after the simulator reports the call as cleared; read
        // earlier, the file could still lack its end.
        sim_->ok("wait 1 state=cleared");
        const std::string recorded = sim_->readFile("call-1.al");
        EXPECT_EQ(recorded.size(), audio.size());
        // Compared as a bool on purpose: EXPECT_EQ on the strings would print tens of thousands of
        // binary bytes when they differ.
        EXPECT_TRUE(recorded == audio) << "the network received the queued audio in order";
    }
    // For checks that something does not happen: there is no condition to wait for, so the loop is
    // given a fixed number of turns in which an unwanted event could arrive.
    void pumpFor(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            loop.waitAndProcess(10);
        }
    }

    // Members are destroyed in reverse order, so the loop outlives the phone. The phone is
    // constructed before SetUp() runs, and thus before there is a simulator; it first needs one in
    // start().
    platform::MessageLoop loop;
    std::unique_ptr<isdnsim::test::SimProcess> sim_;
    TCapiInstance<EnhancedPhone> phone;
    std::uint32_t line1 = 0;
    std::uint32_t line2 = 0;
    std::uint32_t line3 = 0;
};

TEST_F(EnhancedTest, RegisterQueriesTheServicesAndListensForTheirNotifications) {
    start();
    const TSupplServiceEntry& one = phone.SupplServices(1);
    // hold = bit 0, tp 1, ect 2, 3pty 3, mwi 8, ccnr 9
    EXPECT_EQ(one.SupportedServices, 0x30Fu);
    // The index is the bit number: 0x30F is binary 11 0000 1111, so entries 0 to 3, 8 and 9 are
    // true and the other five are false.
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
    // A refusal by MWISupported() also sets the error code, and the two cases differ: controller 2
    // exists but lacks the service, while 11 is refused as a parameter.
    EXPECT_FALSE(phone.MWISupported(2));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusSupplNotSupported);
    EXPECT_FALSE(phone.MWISupported(11));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidParameter);
}

TEST_F(EnhancedTest, ARefusedServicesQueryLeavesNothingSupported) {
    // Ordered before start(), because the services are queried during registration; after it the
    // failure would find no query to hit.
    sim_->ok("fail getss conf=0x300E");
    start();
    EXPECT_EQ(phone.SupplServices(1).SupportedServices, 0u);
    EXPECT_EQ(phone.SupplServices(1).Flags, (std::array<bool, 11>{}));
    EXPECT_TRUE(phone.traced("  Hold / Retrieve supported: no"));
}

TEST_F(EnhancedTest, ARefusedListenLeavesNoNotificationMask) {
    sim_->ok("fail listen conf=0x3010");
    start();
    // What a controller supports and what is listened for are kept apart: the refused listen
    // empties the mask, but the services found earlier stay usable.
    EXPECT_EQ(phone.SupplServices(1).SupportedServices, 0x30Fu);
    EXPECT_EQ(phone.SupplServices(1).ListenMask, 0u);
}

TEST_F(EnhancedTest, HoldAndRetrieveBringTheCallBack) {
    start();
    connect(line1, "100");
    ASSERT_TRUE(phone.Hold(line1)) << phone.ErrorCode();
    waitState(line1, kLineHeld);
    EXPECT_EQ(phone.GetLineStateText(line1), "Gehalten");
    ASSERT_TRUE(phone.Retrieve(line1)) << phone.ErrorCode();
    waitState(line1, kLineConnected);
    // The complete path, without the states before the hold. After kLineRetrieved the line goes
    // through kLineBConnecting again, so the B channel is set up anew; the echo at the end shows
    // that audio really flows on it.
    EXPECT_EQ(phone.states[line1],
              (std::vector<int>{kLineHolding, kLineHeld, kLineRetrieving, kLineRetrieved,
                                kLineDConnected, kLineBConnecting, kLineConnected}));
    // connect() clears states but not this list, which is why the outgoing call comes first.
    EXPECT_EQ(phone.finished,
              (std::vector<std::string>{"fnMakeCall line " + std::to_string(line1) + " ok",
                                        "fnHold line " + std::to_string(line1) + " ok",
                                        "fnRetrieve line " + std::to_string(line1) + " ok"}));
    expectEcho(line1, 3);
}

TEST_F(EnhancedTest, ACallHungUpWhileItsHoldIsOnTheWayIsCleared) {
    start();
    connect(line1, "100");
    ASSERT_TRUE(phone.Hold(line1));
    // Follows the hold without a loop turn between them, so the hang-up is requested before the
    // test has processed any answer to the hold.
    ASSERT_TRUE(phone.HangUp(line1, 0));
    waitState(line1, kLineIdle);
    // The line being idle here is not enough: the network must have cleared the call as well.
    EXPECT_NE(sim_->ok("wait 1 state=cleared").find("ok"), std::string::npos);
}

// A hold can fail at two points with different results. Refused in its confirmation, the call is
// hung up; failed in the later indication, the call returns to kLineConnected and still carries
// audio.
TEST_F(EnhancedTest, FailedHoldConfirmationHangsUpAndFailedIndicationReconnects) {
    start();
    connect(line1, "100");
    sim_->ok("fail hold ind=0x3606");
    ASSERT_TRUE(phone.Hold(line1));
    // Waits for the trace first. The line was connected before the hold too, so the state alone
    // would not prove that the failure had been handled.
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
        // Read directly after the call it belongs to, before another operation can set the code
        // again.
        EXPECT_EQ(phone.ErrorCode(), c.code) << c.what;
    }
    EXPECT_EQ(phone.PendingDtmfRequests(), 0u) << "nothing was sent for 1000 digits";

    // In the query mode an operation runs its checks and returns their result without sending
    // anything, so a hold can return true while the line stays connected.
    phone.QueryMode = true;
    EXPECT_TRUE(phone.Hold(line1));
    EXPECT_TRUE(phone.SendDTMF(line1, "123", 100, 100, 0));
    // DTMF in band goes through a list on the line rather than a facility request, so it needs its
    // own proof that the query mode leaves nothing behind.
    phone.GetLine(line1).InbandDTMFSend = true;
    EXPECT_TRUE(phone.SendDTMF(line1, "123", 100, 100, 0));
    phone.QueryMode = false;
    EXPECT_TRUE(phone.GetLine(line1).DTMFSendList.empty()) << "in band honours the query mode";
    EXPECT_EQ(phone.PendingDtmfRequests(), 0u);
    // Gives a request sent by mistake the time to show up as a change of state.
    for (int i = 0; i < 20; ++i) {
        loop.waitAndProcess(10);
    }
    EXPECT_EQ(phone.GetLineState(line1), kLineConnected);
    EXPECT_FALSE(phone.traced("Hold"));
}

TEST_F(EnhancedTest, AControllerWithoutSupplementaryServicesAnswersEveryOperationWith31) {
    start();
    // Set before the calls, so that both go out on the controller without the services.
    phone.SetDefaultController(2);
    connect(line1, "100");
    connect(line2, "101");
    EXPECT_FALSE(phone.Hold(line1));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusSupplNotSupported);
    EXPECT_FALSE(phone.Suspend(line1, "p"));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusSupplNotSupported);
    // Both lines are connected, so there is no held call to swap with, and the result is the code
    // for a wrong state rather than the one for a missing service.
    EXPECT_FALSE(phone.Makeln(line1, line2));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);  // nothing is held
}

TEST_F(EnhancedTest, AParkedCallIsResumedOnAnotherLine) {
    start();
    connect(line1, "100");
    ASSERT_TRUE(phone.Suspend(line1, "park1")) << phone.ErrorCode();
    // The state count comes first because a suspended line passes through two states before it is
    // idle, and both are read by index below.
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

    // A refused resume: the line goes back to idle at once.
    phone.finished.clear();
    sim_->ok("fail resume conf=0x3010");
    ASSERT_TRUE(phone.Resume(line3, "park1"));
    waitState(line3, kLineIdle);
    EXPECT_TRUE(phone.finished.empty());
    EXPECT_TRUE(phone.traced("Error in Facility CONF (Resume): Request not allowed in this state"));

    // An identity the network does not know: the line goes back to idle.
    ASSERT_TRUE(phone.Resume(line3, "nothing"));
    waitState(line3, kLineIdle);
    EXPECT_EQ(phone.finished.back(), "fnResume line " + std::to_string(line3) + " failed");
}

TEST_F(EnhancedTest, DtmfThroughTheFacilityReachesTheParty) {
    start();
    connect(line1, "101");
    // The lower-case letter is accepted and goes out as a capital. Through the facility the string
    // is one request and is reported once as a whole, with the tag given here; in band, each digit
    // is reported by itself.
    ASSERT_TRUE(phone.SendDTMF(line1, "12a#", 80, 80, 7)) << phone.ErrorCode();
    EXPECT_NE(sim_->ok("wait 1 digits=12A#").find("ok"), std::string::npos);
    pumpUntil([&] { return !phone.dtmfSent.empty(); });
    EXPECT_EQ(phone.dtmfSent, std::vector<std::string>{"12A# tag 7"});
    EXPECT_EQ(phone.PendingDtmfRequests(), 0u);

    ASSERT_TRUE(phone.ListenToDTMF(line1, true, 80, 80));
    // ListenToDTMF() returns before listening is in force. Without this wait the party's digits
    // could arrive too early and be lost.
    pumpUntil([&] { return phone.GetLine(line1).ListenOption() == 1; });
    sim_->ok("do 1 dtmf 45");
    // Digits are appended across callbacks, so this holds whether "45" arrives in one report or in
    // two.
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
    // 80000 bytes at 8000 a second are the ten seconds.
    const std::string audio = bytePattern(80000, 9);  // ten seconds
    TDataQueue& queue = phone.GetLine(line1).SendQueue();
    // Both limits are raised above the 80000 bytes so that the whole pattern is accepted in one
    // go; the check after queueing shows that nothing was cut off.
    queue.SetCapacity(100000);
    queue.SetMaxUnreadData(100000);
    phone.QueueSendData(line1, reinterpret_cast<const std::uint8_t*>(audio.data()), audio.size());
    EXPECT_EQ(queue.UnreadCount(), 80000);
    pumpUntil([&] { return phone.queueEmpty > 0; }, "queue drained;");
    EXPECT_NE(sim_->ok("wait 1 rx=80000").find("ok"), std::string::npos);
    // More turns after the queue has drained, to show that the empty queue is reported once and
    // not again at each later turn.
    for (int i = 0; i < 10; ++i) {
        loop.waitAndProcess(10);
    }
    EXPECT_EQ(phone.queueEmpty, 1);
    hangUpAndExpectRecorded(audio);
}

// The simulator takes the B channel at its real pace (8 bytes a millisecond): the timer
// must keep the line fed from the queue for the ten seconds.
class EnhancedRealTimeTest : public EnhancedTest {
  protected:
    // Replaces the setup of the base fixture instead of extending it, so there is one simulator,
    // started with false for its second argument to make it keep the real pace.
    void SetUp() override {
        sim_ = std::make_unique<isdnsim::test::SimProcess>(kEnhancedIsdnsimNetwork, false);
    }
};

TEST_F(EnhancedRealTimeTest, QueuedAudioLeavesAtTheLinesPaceCompleteAndInOrder) {
    start();
    connect(line1, "101");
    const std::string audio = bytePattern(80000, 10);
    TDataQueue& queue = phone.GetLine(line1).SendQueue();
    queue.SetCapacity(100000);
    queue.SetMaxUnreadData(100000);
    phone.QueueSendData(line1, reinterpret_cast<const std::uint8_t*>(audio.data()), audio.size());
    // Ten seconds of audio cannot leave within the usual bound of 10000 ms, so this wait and the
    // simulator's next one get 30000.
    pumpUntil([&] { return phone.queueEmpty > 0; }, "queue drained;", 30000);
    EXPECT_NE(sim_->ok("wait 1 rx=80000", 30000).find("ok"), std::string::npos);
    EXPECT_EQ(phone.queueEmpty, 1);
    hangUpAndExpectRecorded(audio);
}

TEST_F(EnhancedTest, InBandDigitsGoThroughTheQueueOncePerDigit) {
    start();
    connect(line1, "101");
    phone.GetLine(line1).InbandDTMFSend = true;
    ASSERT_TRUE(phone.SendDTMF(line1, "12#", 100, 100, 3));
    // Both conditions are needed: the digits are reported one by one, and the byte count below is
    // complete only when the queue has run empty.
    pumpUntil([&] { return phone.dtmfSent.size() == 3 && phone.queueEmpty > 0; });
    EXPECT_EQ(phone.dtmfSent, (std::vector<std::string>{"1 tag 3", "2 tag 3", "# tag 3"}));
    // Each digit is 100 ms of tone and 100 ms of gap, 200 ms at 8 bytes each or 1600 bytes; three
    // digits make 4800.
    EXPECT_NE(sim_->ok("wait 1 rx=4800").find("ok"), std::string::npos);
}

TEST_F(EnhancedTest, ToggleHoldsTheActiveCallAndRetrievesTheOther) {
    start();
    heldAndActive("100", "101");
    // The held line named first: the roles come from the states.
    ASSERT_TRUE(phone.Makeln(line1, line2)) << phone.ErrorCode();
    waitState(line1, kLineConnected);
    waitState(line2, kLineHeld);
    // The active line was put on hold before the other came back, and it took no other states on
    // the way.
    EXPECT_EQ(phone.states[line2], (std::vector<int>{kLineHolding, kLineHeld}));
    // The target marks a toggle in progress. It has to be 0 once the toggle is done, or a later
    // hold on this line could be taken for part of one.
    EXPECT_EQ(phone.GetLine(line2).ToggleTarget, 0u);
    expectEcho(line1, 6);
    ASSERT_TRUE(phone.Makeln(line1, line2));
    waitState(line2, kLineConnected);
    waitState(line1, kLineHeld);
}

TEST_F(EnhancedTest, HoldAndAnswerTakesTheWaitingCall) {
    start();
    connect(line1, "100");
    sim_->ok("call waiting");
    pumpUntil([&] { return phone.GetLine(line2).IsIncomingCall(); }, "waiting call;");
    // The waiting line is named first here, and the active one first in the failing case below;
    // the engine accepts either order.
    ASSERT_TRUE(phone.AutoHoldAndAnswerCall(line2, line1)) << phone.ErrorCode();
    waitState(line2, kLineConnected);
    EXPECT_EQ(phone.GetLineState(line1), kLineHeld);
    EXPECT_EQ(phone.GetLine(line1).AutoAnswerTarget, 0u);
}

TEST_F(EnhancedTest, AFailedHoldLeavesTheWaitingCallUnanswered) {
    start();
    connect(line1, "100");
    sim_->ok("call waiting");
    pumpUntil([&] { return phone.GetLine(line2).IsIncomingCall(); }, "waiting call;");
    sim_->ok("fail hold ind=0x3603");
    ASSERT_TRUE(phone.AutoHoldAndAnswerCall(line1, line2));
    waitState(line1, kLineConnected);
    // An answer sent in spite of the failed hold would need some turns to take effect; without
    // them the next check would pass too easily.
    pumpFor(20);
    EXPECT_TRUE(phone.GetLine(line2).IsIncomingCall()) << "the waiting call is not answered";
    EXPECT_EQ(phone.GetLine(line1).AutoAnswerTarget, 0u);
    EXPECT_EQ(phone.GetLine(line1).AutoAnswerSource, 0u);
}

TEST_F(EnhancedTest, TransferJoinsTheCallsAndClearsThemHere) {
    transfer110And111();
    const auto has = [](const std::vector<int>& states, int state) {
        return std::find(states.begin(), states.end(), state) != states.end();
    };
    // Searched for rather than compared as a list. Only the active line is expected to show
    // kLineTransferring, while both lines must reach kLineTransferred before they are idle.
    EXPECT_TRUE(has(phone.states[line2], kLineTransferring)) << statesText(line2);
    EXPECT_TRUE(has(phone.states[line2], kLineTransferred)) << statesText(line2);
    EXPECT_TRUE(has(phone.states[line1], kLineTransferred)) << statesText(line1);
    // The two parties now hear each other in the network.
    EXPECT_NE(sim_->ok("wait 1 rx=1600").find("ok"), std::string::npos);
    EXPECT_NE(sim_->ok("wait 2 rx=1600").find("ok"), std::string::npos);
}

// The joined calls run on in the network, off the line: both B channels are free for the
// calls that follow, outgoing and incoming.
TEST_F(EnhancedTest, AfterATransferTheLineTakesItsNextCalls) {
    transfer110And111();
    connect(line1, "101");
    const std::string waiting = sim_->ok("call waiting");
    ASSERT_EQ(waiting.rfind("ok call ", 0), 0u) << waiting;
    pumpUntil([&] { return phone.GetLineState(line2) == kLineSetup; }, "the incoming call");
    // The transferred parties still hear each other.
    EXPECT_NO_THROW(sim_->ok("wait 1 state=active"));
    EXPECT_NO_THROW(sim_->ok("wait 2 state=active"));
}

// Each row: a service, the failure provoked, and the states the lines end in.
TEST_F(EnhancedTest, NegativeConfirmationsAndIndicationsFollowTheTables) {
    start();
    struct Case {
        const char* fail;
        const char* operation;
        int line1State;  // the held line
        int line2State;  // the active line
    };
    const Case cases[] = {
        {"fail retrieve conf=0x3010", "retrieve", kLineIdle, kLineIdle},
        {"fail retrieve ind=0x3603", "retrieve", kLineIdle, kLineIdle},
        {"fail suspend conf=0x3010", "suspend", kLineIdle, kLineIdle},
        {"fail suspend ind=0x3603", "suspend", kLineConnected, kLineIdle},
        {"fail ect conf=0x3010", "ect", kLineHeld, kLineIdle},
        {"fail ect ind=0x3603", "ect", kLineHeld, kLineConnected},
        {"fail 3pty-begin conf=0x3010", "3pty", kLineIdle, kLineIdle},
        {"fail 3pty-begin ind=0x3603", "3pty", kLineHeld, kLineConnected},
        {"fail 3pty-end conf=0x3010", "3pty-end", kLineIdle, kLineIdle},
        {"fail 3pty-end ind=0x3603", "3pty-end", kLineIdle, kLineIdle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        const std::string op = c.operation;
        if (op == "retrieve") {
            connect(line1, "100");
            ASSERT_TRUE(phone.Hold(line1));
            waitState(line1, kLineHeld);
        } else if (op == "suspend") {
            connect(line1, "100");
        } else {
            heldAndActive("100", "101");
        }
        // The conference must stand before its end can fail. This also relies on an ordered
        // failure being used up by one request: the 3pty-begin failures of earlier rows must not
        // hit this one.
        if (op == "3pty-end") {
            ASSERT_TRUE(phone.Begin3PTY(line2, line1));
            waitState(line1, kLineInConference);
            waitState(line2, kLineInConference);
        }
        // Ordered after the setup, so that it meets the operation of the row and not one of the
        // steps leading to it.
        sim_->ok(c.fail);
        bool sent = false;
        if (op == "retrieve") {
            sent = phone.Retrieve(line1);
        } else if (op == "suspend") {
            sent = phone.Suspend(line1, "p");
        } else if (op == "ect") {
            // Here the active line comes first, in transfer110And111() the held one; both orders
            // have to work.
            sent = phone.ExplicitCallTransfer(line2, line1);
        } else if (op == "3pty") {
            sent = phone.Begin3PTY(line2, line1);
        } else {
            sent = phone.End3PTY(line2);
        }
        ASSERT_TRUE(sent) << phone.ErrorCode();
        pumpUntil(
            [&] {
                return phone.GetLineState(line1) == c.line1State &&
                       phone.GetLineState(line2) == c.line2State;
            },
            std::string(c.fail) + ";");
        // The wanted states might have been only passed through. After ten more turns they are
        // checked again, to show that the lines stay there.
        pumpFor(10);
        EXPECT_EQ(phone.GetLineState(line1), c.line1State);
        EXPECT_EQ(phone.GetLineState(line2), c.line2State);
        // The conference pair is gone from both lines whatever the outcome.
        EXPECT_EQ(phone.GetLine(line1).ConferenceActive + phone.GetLine(line1).ConferenceHeld +
                      phone.GetLine(line2).ConferenceActive + phone.GetLine(line2).ConferenceHeld,
                  0u);
        // Leaves two idle lines for the next row. A line the failure has already cleared is
        // skipped.
        for (std::uint32_t line : {line1, line2}) {
            if (phone.GetLineState(line) != kLineIdle) {
                phone.HangUp(line, 0);
            }
        }
        pumpUntil([&] {
            return phone.GetLineState(line1) == kLineIdle && phone.GetLineState(line2) == kLineIdle;
        });
    }
    // Traces are kept over all rows, so the message from the second row can still be found after
    // the loop.
    EXPECT_TRUE(
        phone.traced("Error in Facility IND (Retrieve): Supplementary service failure "
                     "(notAvailable)"));
}

TEST_F(EnhancedTest, MessageWaitingIndicationsReachTheJournal) {
    start();
    EXPECT_EQ(sim_->ok("mwi 1 count=3 status=0 user=5551 controlling=5550100 to=5551"),
              "ok sent 1");
    pumpUntil([&] { return phone.MWIJournal().Count() == 1; });
    // A reference into the journal, so it is read only before the release below empties that
    // journal.
    const TMWIJournalRecord& entry = phone.MWIJournal().Get(0);
    EXPECT_EQ(entry.MessageCount, 3u);
    // The first number is the user and the second the controlling one, as given in the order
    // above; exchanging them would go unnoticed if both were the same.
    EXPECT_EQ(entry.FirstNumber.Digits, "5551");
    EXPECT_EQ(entry.SecondNumber.Digits, "5550100");
    EXPECT_EQ(phone.mwiChanges, std::vector<int>{0});

    // A release clears the journal quietly; after a new registration changes are reported.
    phone.Release();
    EXPECT_EQ(phone.MWIJournal().Count(), 0);
    // Still the one entry from before: emptying the journal did not call DoMWIJournalChanged().
    EXPECT_EQ(phone.mwiChanges, std::vector<int>{0});
    start();
    EXPECT_EQ(sim_->ok("mwi 1 count=1 status=0 user=5551 controlling=5550100 to=5551"),
              "ok sent 1");
    pumpUntil([&] { return phone.mwiChanges.size() == 2; });
}

// The energy of the recording in a band around each frequency, measured by sox.
double bandLevel(const std::string& file, int hz) {
    // sinc keeps a band of 60 Hz to either side, so 400 Hz is measured from 340 to 460. sox writes
    // its statistics to the error output, hence the redirection, and -X reverses the bit order of
    // each byte, as the recordings hold them.
    const std::string out =
        runCommand("sox -t raw -r 8000 -e a-law -b 8 -c 1 -X " + file + " -n sinc " +
                   std::to_string(hz - 60) + "-" + std::to_string(hz + 60) + " stat 2>&1");
    const auto at = out.find("RMS     amplitude:");
    // 18 is the length of the label searched for, blanks included, so the number is parsed from
    // right behind it. Without the label the result is -1, a value no real level can have.
    return at == std::string::npos ? -1 : std::stod(out.substr(at + 18));
}

TEST_F(EnhancedTest, InAConferenceEachPartyHearsTheOtherTwo) {
    if (!haveTool("sox")) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps)";
    }
    start();
    heldAndActive("110", "111");  // 400 Hz held on line 1, 1000 Hz active on line 2
    ASSERT_TRUE(phone.Begin3PTY(line1, line2)) << phone.ErrorCode();
    waitState(line1, kLineInConference);
    waitState(line2, kLineInConference);
    EXPECT_EQ(phone.GetLine(line1).ConferenceActive, line2);
    EXPECT_EQ(phone.GetLine(line1).ConferenceHeld, line1);
    EXPECT_EQ(phone.GetLineStateText(line1), "Konferenz");
    phone.received.clear();
    // This side speaks 1800 Hz, as fast as the line takes it, for 2 seconds of audio.
    const std::string tone = runCommand(
        "sox -n -r 8000 -e a-law -b 8 -c 1 -X -t raw - synth 2 "
        "sine 1800 vol 0.5 2>/dev/null");
    // Two seconds at 8000 bytes a second. This also catches a sox call that failed, whose message
    // was thrown away.
    ASSERT_EQ(tone.size(), 16000u);
    std::size_t sent = 0;
    const auto began = std::chrono::steady_clock::now();
    pumpUntil(
        [&] {
            // Paced near real time, so the network's mixer always has something of ours.
            const auto due =
                static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - began)
                                                 .count() *
                                             8 +
                                         800);
            const std::size_t want = std::min(due, tone.size());
            if (want > sent) {
                std::size_t written = 0;
                phone.Write(line2, reinterpret_cast<const std::uint8_t*>(tone.data()) + sent,
                            want - sent, written);
                sent += written;
            }
            // Waits for 12000 bytes from the conference too, 1.5 seconds, so that there is enough
            // to measure in what was heard here.
            return sent == tone.size() && phone.received.size() >= 12000;
        },
        "conference audio;");
    // Ended through the held line, though the test above ends it through the active one. Both
    // calls go back to the roles they had before the conference.
    ASSERT_TRUE(phone.End3PTY(line1));
    waitState(line2, kLineConnected);
    waitState(line1, kLineHeld);
    EXPECT_EQ(phone.GetLine(line1).ConferenceActive, 0u);
    EXPECT_EQ(phone.GetLine(line2).ConferenceHeld, 0u);
    const std::string mine = sim_->folder() + "/heard-here.al";
    isdnsim::test::writeFileAt(mine, phone.received);
    phone.HangUp(line1, 0);
    phone.HangUp(line2, 0);
    pumpUntil([&] {
        return phone.GetLineState(line1) == kLineIdle && phone.GetLineState(line2) == kLineIdle;
    });
    sim_->ok("wait 1 state=cleared");
    sim_->ok("wait 2 state=cleared");
    struct Heard {
        std::string file;
        int hears1, hears2, silent;
    };
    // The silent frequency is what the listener sends itself: party 110 plays 400 Hz, party 111
    // plays 1000 and this side 1800. None of them may get its own sound back from the mixer.
    const Heard heard[] = {{sim_->folder() + "/call-1.al", 1800, 1000, 400},
                           {sim_->folder() + "/call-2.al", 1800, 400, 1000},
                           {mine, 400, 1000, 1800}};
    for (const Heard& h : heard) {
        // Serves as the noise floor of the same recording, so the checks compare levels within one
        // file and do not depend on how loud the mixer makes it.
        const double quiet = bandLevel(h.file, h.silent);
        EXPECT_GT(bandLevel(h.file, h.hears1), 5 * quiet) << h.file << " hears " << h.hears1;
        EXPECT_GT(bandLevel(h.file, h.hears2), 5 * quiet) << h.file << " hears " << h.hears2;
    }
}

// The digits multimon-ng decodes from a recording of what a party heard.
std::string digitsHeard(const std::string& file) {
    // Converts to 16-bit samples at 22050 Hz, the raw input multimon-ng reads, in a second file
    // beside the recording. If the conversion fails, the decoder does not run.
    const std::string decoded =
        runCommand("sox -t raw -r 8000 -e a-law -b 8 -c 1 -X " + file +
                   " -t raw -r 22050 -e signed -b 16 -c 1 " + file + ".raw 2>&1 && " +
                   "multimon-ng -q -t raw -a DTMF " + file + ".raw 2>/dev/null");
    std::string digits;
    for (std::size_t at = decoded.find("DTMF: "); at != std::string::npos;
         at = decoded.find("DTMF: ", at + 1)) {
        // The label "DTMF: " is 6 characters long, so the digit stands at offset 6 from its start.
        digits += decoded[at + 6];
    }
    return digits;
}

TEST_F(EnhancedTest, InBandDigitsAreDecodedFromWhatThePartyHeard) {
    if (!haveTool("sox") || !haveTool("multimon-ng")) {
        GTEST_SKIP() << "sox or multimon-ng is not installed (scripts/install-deps)";
    }
    start();
    connect(line1, "101");
    phone.GetLine(line1).InbandDTMFSend = true;
    ASSERT_TRUE(phone.SendDTMF(line1, "159#", 100, 100, 0));
    pumpUntil([&] { return phone.dtmfSent.size() == 4 && phone.queueEmpty > 0; });
    // Four digits of 1600 bytes each.
    EXPECT_NE(sim_->ok("wait 1 rx=6400").find("ok"), std::string::npos);
    phone.HangUp(line1, 0);
    waitState(line1, kLineIdle);
    sim_->ok("wait 1 state=cleared");
    EXPECT_EQ(digitsHeard(sim_->folder() + "/call-1.al"), "159#");
}

// The A-law bytes of one in-band digit: its tone block repeated for the tone, then silence.
std::string digitSound(char digit, int toneMs, int gapMs) {
    static const TDtmfTones tones;
    const std::uint8_t* block = nullptr;
    int size = 0;
    EXPECT_TRUE(tones.GetSendTone(digit, block, size)) << digit;
    std::string sound;
    // Every digit starts at the beginning of its block, and the index wraps round at `size`. A
    // tone of 100 ms is 800 bytes, followed by a gap of 800 bytes of silence.
    for (int i = 0; i < toneMs * 8; ++i) {
        sound += static_cast<char>(block[i % size]);
    }
    return sound +
           std::string(static_cast<std::size_t>(gapMs) * 8, static_cast<char>(kAlawSilence));
}

// The line's send queue holds two digits of this string at a time, and the last digit is
// longer than the whole queue: the digits wait for room and the long one goes out in pieces,
// so that every digit reaches the party once, in order, with its full tone and gap.
TEST_F(EnhancedTest, InBandDigitsBeyondTheQueuesRoomWaitAndAllArriveInOrder) {
    if (!haveTool("sox") || !haveTool("multimon-ng")) {
        GTEST_SKIP() << "sox or multimon-ng is not installed (scripts/install-deps)";
    }
    start();
    connect(line1, "101");
    TCapiLine& line = phone.GetLine(line1);
    line.InbandDTMFSend = true;
    TDataQueue& queue = line.SendQueue();
    // Two digits take 3200 of the 4000 bytes and a third would need 4800. The last digit takes
    // 1100 ms * 8 = 8800 bytes, so it could never go in whole, even into an empty queue.
    queue.SetCapacity(4000);
    queue.SetMaxUnreadData(4000);

    const std::string digits = "0123456789*#ABCD";  // 1600 bytes each
    ASSERT_TRUE(phone.SendDTMF(line1, digits, 100, 100, 4)) << phone.ErrorCode();
    ASSERT_TRUE(phone.SendDTMF(line1, "5", 1000, 100, 5)) << phone.ErrorCode();  // 8800 bytes
    // Moves digits from the list to the queue until no more fit. The test does not turn the
    // message loop here, so the two counts below can be checked exactly.
    while (phone.ProcessDTMFDirectSend(line1)) {
    }
    EXPECT_EQ(queue.UnreadCount(), 3200) << "only whole digits that fit are queued";
    // Of 16 digits two are queued and 14 wait; with the long one behind them that makes 15.
    EXPECT_EQ(line.DTMFSendList.size(), digits.size() - 2 + 1) << "the others wait";

    pumpUntil([&] { return phone.dtmfSent.size() == digits.size() + 1 && phone.queueEmpty > 0; },
              "all digits sent;");
    std::vector<std::string> expected;
    for (char digit : digits) {
        expected.push_back(std::string(1, digit) + " tag 4");
    }
    expected.push_back("5 tag 5");
    EXPECT_EQ(phone.dtmfSent, expected);

    std::string sound;
    for (char digit : digits) {
        sound += digitSound(digit, 100, 100);
    }
    // The whole sound is 16 * 1600 + 8800 = 34400 bytes. A gap shortened at a queue boundary, or a
    // piece of the long tone sent twice, changes the length or the content.
    sound += digitSound('5', 1000, 100);
    EXPECT_NE(sim_->ok("wait 1 rx=" + std::to_string(sound.size())).find("ok"), std::string::npos);
    phone.HangUp(line1, 0);
    waitState(line1, kLineIdle);
    sim_->ok("wait 1 state=cleared");
    const std::string recorded = sim_->readFile("call-1.al");
    EXPECT_EQ(recorded.size(), sound.size());
    EXPECT_TRUE(recorded == sound) << "every tone and gap in full, in order, once";
    // multimon-ng hears each 100 ms block of the long tone as a new press.
    std::string heard = digitsHeard(sim_->folder() + "/call-1.al");
    // Drops adjacent repeats only. No two neighbours in `digits` are equal and it does not end in
    // 5, so no digit that was really sent is lost by this.
    heard.erase(std::unique(heard.begin(), heard.end()), heard.end());
    EXPECT_EQ(heard, digits + "5");
}

// More digits than one request carries are refused whole, in band as through the facility,
// and in the query mode too; 999 are taken.
TEST_F(EnhancedTest, MoreThan999DigitsAreRefusedWithNothingSent) {
    start();
    connect(line1, "101");
    TCapiLine& line = phone.GetLine(line1);
    struct Case {
        const char* what;
        bool inband;
        bool query;
    };
    const Case cases[] = {{"through the facility", false, false},
                          {"in band", true, false},
                          {"through the facility in the query mode", false, true},
                          {"in band in the query mode", true, true}};
    for (const Case& c : cases) {
        line.InbandDTMFSend = c.inband;
        phone.QueryMode = c.query;
        EXPECT_FALSE(phone.SendDTMF(line1, std::string(1000, '1'), 100, 100, 0)) << c.what;
        EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidParameter) << c.what;
        // The 999 digits are tried in the query mode alone. Really sent, they would spoil the
        // checks below that nothing has reached the network.
        if (c.query) {
            EXPECT_TRUE(phone.SendDTMF(line1, std::string(999, '1'), 100, 100, 0))
                << c.what << ": 999 digits pass the checks";
        }
        phone.QueryMode = false;
        EXPECT_TRUE(line.DTMFSendList.empty()) << c.what;
        EXPECT_EQ(line.SendQueue().UnreadCount(), 0) << c.what;
        EXPECT_EQ(phone.PendingDtmfRequests(), 0u) << c.what;
    }
    pumpFor(20);
    EXPECT_TRUE(phone.dtmfSent.empty());
    const std::string status = sim_->ok("status");
    // The blank after the value belongs to the search: it makes sure that the field ends there.
    EXPECT_NE(status.find("rx=0 "), std::string::npos) << status;
    EXPECT_NE(status.find("digits=- "), std::string::npos) << status;
}

TEST_F(EnhancedTest, ADtmfRequestWithoutItsConfirmationIsFreedAtItsTimeOut) {
    start();
    connect(line1, "101");
    sim_->ok("fail dtmf conf=0x2001");
    ASSERT_TRUE(phone.SendDTMF(line1, "5", 100, 100, 0));
    // Enough turns for the refusal to arrive, so the request counted next is one already refused
    // and not one still unanswered.
    pumpFor(20);
    EXPECT_EQ(phone.PendingDtmfRequests(), 1u) << "a refused request waits for its time-out";
    EXPECT_TRUE(phone.dtmfSent.empty());
    // The bound follows the engine's own time-out with 10 seconds to spare, so a changed constant
    // does not break the test. The test lasts about as long as that time-out.
    pumpUntil([&] { return phone.PendingDtmfRequests() == 0; }, "request time-out;",
              TCapiEnhanced::kFacilityTimeoutMs + 10000);
}

}  // namespace
}  // namespace korvane::test
