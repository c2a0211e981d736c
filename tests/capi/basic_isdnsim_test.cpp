// Basic call control end to end: the engine against the simulated network through the
// real libcapi20, one flow per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "capi/basic.h"
#include "capi/capi_instance.h"
#include "tests/capi/engine_fixture.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

// Runs a telephone built on the engine against a simulator process whose parties and caller are
// scripted by the text below. Each test starts a call, pumps the message loop until the phone's
// hooks have noted the awaited state, data or event, and then compares those notes with the
// expected sequence, sometimes asking the simulator for the network's side as well. The notes live
// in the phone object and gather for the length of a test unless cleared. The simulator has to be
// running before the phone registers, and the phone is released before the simulator stops.
const char* const kBasicIsdnsimNetwork = R"(
[network]
no-answer = 20000

[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services

[party 100]
script = alert; answer; echo
[party 102]
script = busy
[party 103]
script = alert; reject 21
[party 104]
script = alert; answer
[party 105]
script = progress 8; play pattern.al; disconnect 16
[party 106]
script = alert
[party 108]
script = answer; play pattern.al; disconnect 16
[party 107]
script = answer; charge 3; display "Hallo"; datetime; wait 100000

[caller ring]
from = 5550100
to = 5551
script = play pattern.al; wait 100000
)";

// A telephone that notes what its hooks see.
class BasicPhone : public TCapiBasic {
  public:
    using TCapiBasic::TCapiBasic;

    std::map<std::uint32_t, std::vector<int>> states;  // by line, consecutive repeats folded
    std::map<std::uint32_t, std::uint32_t> endReason;  // by line, seen as the line went to 1
    std::vector<std::string> finished;
    std::vector<std::string> seen;
    std::string received;
    std::vector<std::string> traces;
    bool accept = true;

    bool TraceWanted() const override { return true; }
    void DoTrace(const std::string& text) override {
        traces.push_back(text);
        TCapiBasic::DoTrace(text);
    }

    // Notes the state before the base class acts on it. Only a direct repeat is dropped: a state
    // the call returns to later is listed again, as kLineDConnected is both on the way up and on
    // the way down.
    void DoSyncStateChange(TCapiLine& line, std::uint8_t state) override {
        auto& list = states[line.LineNumber];
        if (list.empty() || list.back() != state) {
            list.push_back(state);
        }
        // Read at this moment because the tests look only once the line is idle again. A later
        // call on the same line overwrites the entry, so it needs no clearing between calls.
        if (state == kLineDisconnected) {
            endReason[line.LineNumber] = line.GetReason(kReasonDisconnect);
        }
        TCapiBasic::DoSyncStateChange(line, state);
    }
    void DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                            bool failed) override {
        finished.push_back(GetRequestKindName(kind) + " line " + std::to_string(line.LineNumber) +
                           " tag " + std::to_string(tag) + (failed ? " failed" : " ok"));
    }
    void DoCanAcceptCall(TCapiLine&, bool& ok) override { ok = accept; }
    // The base class runs first, so the kind noted is the one the engine has chosen in answer to
    // the DISCONNECT (0x45), not the one from before it.
    void DoMessageTypeInfo(TCapiLine& line, std::uint8_t type) override {
        TCapiBasic::DoMessageTypeInfo(line, type);
        if (type == 0x45) {
            kindAtDisconnect = line.CallKind();
        }
    }
    // -1 means that no DISCONNECT message type has arrived yet;
    // KeepInBandLeavesTheClearingToTheNetwork waits for it to become 0 or more.
    int kindAtDisconnect = -1;
    // Display texts, charges and times share one list, so a test can check their order as well as
    // their contents.
    void DoDisplay(TCapiLine&, const std::string& text) override {
        seen.push_back("display " + text);
    }
    void DoCharging(TCapiLine& line, std::uint8_t kind, std::uint32_t value) override {
        seen.push_back("charge " + std::to_string(kind) + " " + std::to_string(value));
        TCapiBasic::DoCharging(line, kind, value);
    }
    void DoDateTime(TCapiLine&, const TCapiLineDateTime& t) override {
        seen.push_back("year " + std::to_string(t.Year));
    }
    // The data of all lines goes into this one string, without a mark of which line it came from.
    void DoDataReceived(TCapiLine& line, const std::uint8_t* data, std::size_t length) override {
        received.append(reinterpret_cast<const char*>(data), length);
        TCapiBasic::DoDataReceived(line, data, length);
    }
};

// googletest makes a new fixture for each test, so simulator, phone and notes start afresh and the
// simulator numbers its calls from 1 again.
class BasicCallTest : public ::testing::Test {
  protected:
    // The pattern the scripts play is handed to the simulator as pattern.al, so a test can look
    // for the very same bytes in what the phone received. The states are cleared last, so that
    // nothing noted during registration shows up in a call's list.
    void SetUp() override {
        sim_ = std::make_unique<isdnsim::test::SimProcess>(
            kBasicIsdnsimNetwork, true,
            std::vector<std::pair<std::string, std::string>>{{"pattern.al", audio_}});
        ASSERT_TRUE(phone.Register(2, 7, 2048)) << phone.ErrorCode();
        line1 = phone.GetCallLine(1);
        line2 = phone.GetCallLine(2);
        phone.states.clear();
    }
    void TearDown() override {
        phone.Release();
        sim_.reset();
    }

    // A generous bound: it only matters when the flow is broken, and a busy machine can
    // hold the simulator or the engine's threads back for many seconds.
    void pumpUntil(const std::function<bool()>& ready) {
        // The loop is run before each look at the condition, since the hooks' notes change as
        // messages are handled. A failed ASSERT leaves only this function: the test that called it
        // goes on with its next statement.
        ASSERT_TRUE(eventually(
            [&] {
                loop.waitAndProcess(10);
                return ready();
            },
            60000))
            << "states of line " << line1 << ": " << statesText(line1);
    }
    std::string statesText(std::uint32_t line) {
        std::string text;
        for (int s : phone.states[line]) {
            text += std::to_string(s) + " ";
        }
        return text;
    }
    // Compares backwards from the newest state; the size check keeps the comparison from running
    // past the start of a short list. With setup, disconnectingB, disconnected, idle noted and the
    // tail {disconnected, idle}, idle meets idle, then disconnected meets disconnected. Waiting
    // for this tail proves that a call has ended, whereas a line's being idle is also true before
    // the call begins.
    bool endedWith(std::uint32_t line, std::vector<int> tail) {
        const auto& s = phone.states[line];
        return s.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), s.rbegin());
    }
    // The list is cleared before MakeCall, not after, so that states reported while the call is
    // being placed are kept and the tail of an earlier call cannot pass for the end of this one.
    void dial(std::uint32_t line, const std::string& number, std::uint32_t tag = 1) {
        TCapiLine& l = phone.GetLine(line);
        l.CalledNumber.Digits = number;
        l.CalledNumber.NumberingPlan = 1;
        l.CallingNumber.Digits = "5551";
        l.CallingNumber.NumberingPlan = 1;
        phone.states[line].clear();
        ASSERT_TRUE(phone.MakeCall(line, tag)) << phone.ErrorCode();
    }
    // Sees the state only between two runs of the loop, so it suits states in which the call
    // rests. One that is passed through within a single batch has to be looked for in the noted
    // list.
    void waitState(std::uint32_t line, int state) {
        pumpUntil([&] { return phone.GetLineState(line) == state; });
    }

    platform::MessageLoop loop;
    // At the B channel's 8000 octets a second, 4000 bytes are half a second of audio.
    std::string audio_ = bytePattern(4000, 7);
    std::unique_ptr<isdnsim::test::SimProcess> sim_;
    TCapiInstance<BasicPhone> phone;
    std::uint32_t line1 = 0;
    std::uint32_t line2 = 0;
};

TEST_F(BasicCallTest, OutgoingCallIsAnsweredAndClearedByUs) {
    dial(line1, "104", 42);
    waitState(line1, kLineConnected);
    EXPECT_EQ(phone.states[line1],
              (std::vector<int>{kLineSetup, kLineDConnected, kLineBConnecting, kLineConnected}));
    EXPECT_EQ(phone.finished, std::vector<std::string>{"fnMakeCall line 2 tag 42 ok"});
    EXPECT_EQ(phone.GetLineStateText(line1), "Verbunden");

    ASSERT_TRUE(phone.HangUp(line1, 43));
    pumpUntil([&] { return endedWith(line1, {kLineDisconnected, kLineIdle}); });
    // One HangUp clears both layers in turn: first the B3 connection, which brings the line back
    // to kLineDConnected, then the call itself.
    EXPECT_EQ(phone.states[line1],
              (std::vector<int>{kLineSetup, kLineDConnected, kLineBConnecting, kLineConnected,
                                kLineDisconnecting, kLineDConnected, kLineDisconnectingB,
                                kLineDisconnected, kLineIdle}));
    EXPECT_EQ(phone.finished.back(), "fnHangUp line 2 tag 43 ok");
    // The noted states show only the engine's view; this asks the simulator whether its call 1 was
    // cleared too.
    EXPECT_NE(sim_->ok("wait 1 state=cleared").find("state=cleared"), std::string::npos);
}

TEST_F(BasicCallTest, BusyAndRejectedCallsEndWithTheirCause) {
    struct Case {
        const char* number;
        std::uint32_t reason;
    };
    // The reason is 0x3400 plus the network's cause with its top bit set. Party 103 rejects with
    // cause 21, which is 0x15, with the bit 0x95, hence 0x3495; busy is cause 17, hence 0x91.
    for (const Case c : {Case{"102", 0x3491}, Case{"103", 0x3495}}) {
        // Emptied for each case because the check below reads the first entry, which would
        // otherwise still be that of the case before.
        phone.finished.clear();
        dial(line1, c.number, 5);
        pumpUntil([&] { return endedWith(line1, {kLineDisconnected, kLineIdle}); });
        EXPECT_EQ(phone.endReason[line1], c.reason) << c.number;
        // The network's DISCONNECT also reaches us as a message type, which hangs up.
        ASSERT_FALSE(phone.finished.empty());
        EXPECT_EQ(phone.finished.front(), "fnMakeCall line 2 tag 5 failed") << c.number;
    }
}

TEST_F(BasicCallTest, UnknownNumberFailsWithUnallocatedNumber) {
    dial(line1, "999");
    pumpUntil([&] { return endedWith(line1, {kLineDisconnected, kLineIdle}); });
    // No party has the number 999: cause 1, unallocated number, gives 0x81 in the low byte.
    EXPECT_EQ(phone.endReason[line1], 0x3481u);
}

TEST_F(BasicCallTest, UnansweredCallIsClearedInSetup) {
    dial(line1, "106");
    pumpUntil([&] { return phone.GetLineState(line1) == kLineSetup; });
    EXPECT_EQ(phone.GetLineStateText(line1), "Verbinde...");
    ASSERT_TRUE(phone.HangUp(line1, 0));
    pumpUntil([&] { return endedWith(line1, {kLineDisconnected, kLineIdle}); });
    // No B channel was up, so there is no kLineDisconnecting step and no return to kLineDConnected
    // as there is when a connected call is hung up.
    EXPECT_EQ(phone.states[line1],
              (std::vector<int>{kLineSetup, kLineDisconnectingB, kLineDisconnected, kLineIdle}));
}

TEST_F(BasicCallTest, ACallClearedBeforeItsConfirmationIsClearedOnceItHasOne) {
    dial(line1, "106");
    // Nothing has pumped the loop since the call was placed, so its confirmation is still
    // unhandled here and at the HangUp below. Pumping in between would turn this into the ordinary
    // case of the test above.
    EXPECT_TRUE(phone.GetLine(line1).IsBusy()) << "a call request under way holds its line";
    EXPECT_FALSE(phone.MakeCall(line1, 0));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
    ASSERT_TRUE(phone.HangUp(line1, 0));
    pumpUntil([&] { return endedWith(line1, {kLineDisconnected, kLineIdle}); });
    EXPECT_NE(sim_->ok("wait 1 state=cleared").find("state=cleared"), std::string::npos);
}

TEST_F(BasicCallTest, IncomingCallIsAnsweredAndCarriesTheCallersAudio) {
    EXPECT_EQ(sim_->ok("call ring"), "ok call 1");
    pumpUntil([&] { return phone.GetLineState(line1) == kLineSetup; });
    EXPECT_TRUE(phone.GetLine(line1).IsIncomingCall());
    EXPECT_EQ(phone.GetLine(line1).CallingNumber.Digits, "5550100");
    EXPECT_EQ(phone.GetLineStateText(line1), "Eingehender Anruf");
    ASSERT_TRUE(phone.AnswerCall(line1, 0, 9));
    // Searches for the pattern instead of comparing everything, so bytes received before or after
    // it do not matter.
    pumpUntil([&] { return phone.received.find(audio_) != std::string::npos; });
    EXPECT_EQ(phone.states[line1],
              (std::vector<int>{kLineSetup, kLineDConnected, kLineBConnecting, kLineConnected}));
    EXPECT_EQ(phone.finished, std::vector<std::string>{"fnAnswerCall line 2 tag 9 ok"});
}

TEST_F(BasicCallTest, IncomingCallsRefusedIgnoredOrHardRejected) {
    // Refused by the accept hook: ignored, so that another device may take it.
    phone.accept = false;
    sim_->ok("call ring");
    pumpUntil([&] {
        return endedWith(line1, {kLineDisconnectingB, kLineDisconnected, kLineIdle});
    });
    EXPECT_NE(sim_->readFile("sim.log").find("ignores"), std::string::npos);

    // Hung up while ringing: rejected with "normal call clearing".
    phone.accept = true;
    sim_->ok("call ring");
    pumpUntil([&] { return phone.GetLineState(line1) == kLineSetup; });
    ASSERT_TRUE(phone.HangUp(line1, 0));
    // This is the second ring of the test, so the simulator knows it as call 2; the ignored one
    // was call 1.
    EXPECT_NE(sim_->ok("wait 2 state=cleared 60000").find("cause=16"), std::string::npos);

    // Hard reject: taken, and hung up as soon as the B channel is up.
    sim_->ok("call ring");
    pumpUntil([&] { return phone.GetLineState(line1) == kLineSetup; });
    // Cleared while the call is already ringing, which is why the list expected below begins with
    // kLineDConnected and not with kLineSetup.
    phone.states[line1].clear();
    ASSERT_TRUE(phone.HardReject(line1, 0));
    pumpUntil([&] { return endedWith(line1, {kLineDisconnected, kLineIdle}); });
    EXPECT_EQ(
        phone.states[line1],
        (std::vector<int>{kLineDConnected, kLineBConnecting, kLineConnected, kLineDisconnecting,
                          kLineDConnected, kLineDisconnectingB, kLineDisconnected, kLineIdle}));
    EXPECT_TRUE(phone.received.empty()) << "a hard-rejected call hands no audio on";
}

TEST_F(BasicCallTest, EarlyB3CarriesTheAnnouncementAndTheDisconnectHangsUp) {
    phone.SetInbandB3(true, true);
    dial(line1, "105");
    pumpUntil([&] { return endedWith(line1, {kLineDisconnected, kLineIdle}); });
    EXPECT_NE(phone.received.find(audio_), std::string::npos);
    const auto& s = phone.states[line1];
    // Party 105 never answers, so kLineConnected can come only from the B channel opened early for
    // the announcement. It is looked for in the list because the call has ended by now.
    EXPECT_NE(std::find(s.begin(), s.end(), kLineConnected), s.end());
}

TEST_F(BasicCallTest, DataFollowedAtOnceByTheDisconnectArrivesWhole) {
    // The far end sends its last blocks and clears at once: every block is read and
    // answered before the call's buffers go back to the library.
    dial(line1, "108");
    pumpUntil([&] { return endedWith(line1, {kLineDisconnected, kLineIdle}); });
    EXPECT_EQ(phone.received.size(), audio_.size());
    // The whole of the received data must equal the pattern, so a lost, repeated or additional
    // block fails here, which a search for the pattern would not show in each case.
    EXPECT_EQ(phone.received, audio_);
    EXPECT_EQ(phone.endReason[line1], 0x3490u);
}

TEST_F(BasicCallTest, KeepInBandLeavesTheClearingToTheNetwork) {
    phone.SetInbandB3(true, false);
    phone.SetLinesOption(true, true);
    dial(line1, "105");
    // The network's DISCONNECT (as a message type) may be handled in one batch with its
    // DISCONNECT_IND, so what it did is noted when it arrives.
    pumpUntil([&] { return phone.kindAtDisconnect >= 0; });
    EXPECT_EQ(phone.kindAtDisconnect, kEarlyB3Disconnect);
    // The network clears the call in its own time; we never hang up on it.
    pumpUntil([&] { return endedWith(line1, {kLineDisconnected, kLineIdle}); });
    // The search from position 0 matches only traces that begin with these words. The check hangs
    // on the engine's wording, so the two have to change together.
    EXPECT_TRUE(std::none_of(phone.traces.begin(), phone.traces.end(), [](const std::string& t) {
        return t.rfind("HangUp requested", 0) == 0;
    }));
}

TEST_F(BasicCallTest, OverlapDialling) {
    // "10" is no party's number but the beginning of several, so the call stays in set-up and
    // waits for more digits, unlike 999 above.
    dial(line1, "10");
    pumpUntil([&] { return phone.GetLineState(line1) == kLineSetup; });
    EXPECT_FALSE(phone.LineDial(line1, ""));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidParameter);
    ASSERT_TRUE(phone.LineDial(line1, "4"));
    // The new digit is appended to those already dialled: "10" and "4" make "104".
    EXPECT_EQ(phone.GetLine(line1).CalledNumber.Digits, "104");
    waitState(line1, kLineConnected);
    EXPECT_EQ(phone.PendingRequestCount(), 0u) << "INFO_CONF ends the dial request";
    EXPECT_FALSE(phone.LineDial(line1, "5")) << "no digits once connected";
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
}

TEST_F(BasicCallTest, NoFurtherDigitsGoToARingingIncomingCall) {
    // The number of an incoming call is the own one: digits typed while it rings are
    // neither overlap dialling nor tones, and must leave the call as it came.
    EXPECT_EQ(sim_->ok("call ring"), "ok call 1");
    pumpUntil([&] { return phone.GetLineState(line1) == kLineSetup; });
    ASSERT_TRUE(phone.GetLine(line1).IsIncomingCall());
    // A copy, taken before the refused dialling, so that the later comparison would notice a digit
    // added to the line's own number.
    const std::string own = phone.GetLine(line1).CalledNumber.Digits;
    EXPECT_FALSE(phone.LineDial(line1, "9"));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
    EXPECT_EQ(phone.GetLine(line1).CalledNumber.Digits, own);
    EXPECT_EQ(phone.PendingRequestCount(), 0u);
    ASSERT_TRUE(phone.AnswerCall(line1, 0, 9));
    waitState(line1, kLineConnected);
    EXPECT_EQ(phone.states[line1],
              (std::vector<int>{kLineSetup, kLineDConnected, kLineBConnecting, kLineConnected}))
        << "the set-up is announced once";
}

TEST_F(BasicCallTest, TwoCallsOnTwoLinesAndAudioThroughTheEcho) {
    // Dialled first so that the echo party is call 1 in the simulator; the wait for rx=3200 and
    // the file call-1.al below rely on that number.
    dial(line1, "100");
    dial(line2, "104");
    waitState(line1, kLineConnected);
    waitState(line2, kLineConnected);
    const std::string mine = bytePattern(3200, 3);
    std::size_t sent = 0;
    // Write may take only part of the data and says how much. Each pass offers the rest from where
    // the last one stopped: had it taken 2048 of the 3200 bytes, the next would offer 1152 from
    // offset 2048.
    pumpUntil([&] {
        std::size_t written = 0;
        phone.Write(line1, reinterpret_cast<const std::uint8_t*>(mine.data()) + sent,
                    mine.size() - sent, written);
        sent += written;
        return sent == mine.size();
    });
    // What the network received is exactly what was written; the echo brings it back
    // (blocks it drops when this side is slow to take them are lost, as on a real line).
    EXPECT_EQ(sim_->ok("wait 1 rx=3200").find("error"), std::string::npos);
    pumpUntil([&] {
        // Tries 32 bytes at the start of each 160-byte stretch, 20 places from 0 to 3040. One
        // match is enough, as blocks missing from the echo are allowed.
        for (std::size_t at = 0; at + 32 <= mine.size(); at += 160) {
            if (phone.received.find(mine.substr(at, 32)) != std::string::npos) {
                return true;
            }
        }
        return false;
    });
    EXPECT_EQ(sim_->readFile("call-1.al").substr(0, mine.size()), mine)
        << "the network received exactly what was written";
}

TEST_F(BasicCallTest, InformationElementsReachTheirHooks) {
    dial(line1, "107");
    pumpUntil([&] { return phone.seen.size() >= 3; });
    // The entries follow the order of party 107's script: charge, display, date and time. Its
    // closing wait keeps the call up while they are checked.
    EXPECT_EQ(phone.seen[0], "charge 0 3");
    EXPECT_EQ(phone.seen[1], "display Hallo");
    EXPECT_GE(phone.seen[2], "year 2000") << "the two-digit year gets its century";
    EXPECT_EQ(phone.GetLine(line1).ChargeUnits, 3u);
}

TEST_F(BasicCallTest, QueryModeChecksButSendsNothing) {
    phone.QueryMode = true;
    TCapiLine& l = phone.GetLine(line1);
    l.CalledNumber.Digits = "104";
    // MakeCall reports that the call would be possible, yet the line stays free and no wait is
    // opened, so the HangUp below finds no call to end.
    EXPECT_TRUE(phone.MakeCall(line1, 1));
    EXPECT_FALSE(l.IsBusy());
    EXPECT_FALSE(l.WaitSlots[fnMakeCall].Open);
    EXPECT_FALSE(phone.HangUp(line1, 1));
    EXPECT_EQ(phone.ErrorCode(), kCapiStatusInvalidState);
    phone.QueryMode = false;
    // Shows first that the simulator answers at all; without that, the absence of "call 1" in the
    // next check would prove nothing.
    EXPECT_NE(sim_->ok("status").find("ok"), std::string::npos);
    EXPECT_EQ(sim_->ok("status").find("call 1"), std::string::npos) << "no call was placed";
}

}  // namespace
}  // namespace korvane::test
