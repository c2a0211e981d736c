// What the daemon's CAPI subclass adds to the engine's events, against the simulated
// network: caller numbers as the dialling rules write them, texts of causes and displays on
// the line, the handset's keys to the windows, digits dialled into a call kept in the line
// data, redial and dialling a phone-book entry with its own number, the own number in the
// listen, the options handed to the lines at registration, and the one-call recording.
#include <gtest/gtest.h>

#include <filesystem>

#include "capi/coding/capi_number.h"
#include "capi/info_texts.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/number_records.h"
#include "foundation/records/phone_book_records.h"
#include "tests/daemon/daemon_call_fixture.h"

namespace korvane::test {
namespace {

// No party takes every number, so that the first digits of 2345 wait for the rest.
const char* const kOverlapNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf

[party 2345]
script = answer; wait 100000

[party 200]
script = answer; wait 100000

[party 201]
script = busy

[caller dashed]
from = 555-0100
to = 5551
script = wait 100000
)";

// Each test calls startOn first and then drives the engine in two ways: by calling its Do...
// events directly, or through calls that the simulator carries. What comes of it is read from the
// line data, from the messages the window has collected, and from the simulator's own list of
// calls.
class DaemonEngineHooksTest : public DaemonCallTest {
  public:
    // The simulator is there before the daemon starts, and the window is registered before it too.
    // Messages of the start itself are pumped through and then dropped from window.seen, so a test
    // counts only what it causes. It returns void because ASSERT_EQ needs that.
    void startOn(const char* network) {
        sim = std::make_unique<isdnsim::test::SimProcess>(network);
        daemon->RegisterClientWindow(window.handle());
        ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
        loop.processMessages();
        window.seen.clear();
    }
    TDaemonEngine& engine() { return daemon->Engine(); }
    // The calling number of the simulator's newest call.
    std::string newestCallField(const std::string& key) {
        // Works for any key=value field of the last entry in calls(), not just the number: with
        // "state" an entry holding " state=dialling" gives "dialling". No call or no such key
        // gives an empty string.
        const auto all = calls();
        if (all.empty()) {
            return {};
        }
        const std::string& last = all.back();
        // The leading space keeps a key from matching the tail of a longer one.
        const std::size_t at = last.find(" " + key + "=");
        if (at == std::string::npos) {
            return {};
        }
        // The 2 skips the space before the key and the equals sign after it.
        const std::size_t from = at + key.size() + 2;
        // A field at the end of the entry has no space behind it; find then gives npos, and substr
        // cuts the oversized length down to what is left.
        return last.substr(from, last.find(' ', from) - from);
    }
};

TEST_F(DaemonEngineHooksTest, AnIncomingCallersNumberIsKeptAsTheDiallingRulesWriteIt) {
    startOn(kOverlapNetwork);
    daemon->Options().JournalToDisk = true;
    sim->ok("call dashed");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    EXPECT_EQ(engine().GetLine(line).CallingNumber.Digits, "5550100");
    EXPECT_EQ(daemon->LineData(line)->PlainNumberText.find('-'), std::string::npos)
        << daemon->LineData(line)->PlainNumberText;
    // The journal is looked at only after the call has ended and its messages are through; exactly
    // one record must be there before CurrentRecord is read.
    hangUpAllLines();
    loop.processMessages();
    ASSERT_EQ(daemon->CallLog().RecordCount(), 1u);
    EXPECT_EQ(
        static_cast<const TJISDNCallLogData&>(daemon->CallLog().CurrentRecord()).Party2.Digits,
        "5550100");
}

TEST_F(DaemonEngineHooksTest, CausesAndDisplaysAreShownOnTheLineForAWhile) {
    startOn(kOverlapNetwork);
    TCapiLine& line = engine().GetLine(1);
    TDaemonLineData& data = *daemon->LineData(1);
    struct Case {
        std::uint16_t cause;
        bool shown;
    };
    // The low seven bits of 0x3490 and 0x349F are 16 and 31, the Q.850 causes for a normal end of
    // a call. These two and cause 0 must leave the line without a text.
    const Case cases[] = {
        {0x34A1, true}, {0x3492, true}, {0x3490, false}, {0x349F, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        // Without this the text of 0x3492 would still stand when 0x3490 is checked, and a cause
        // that shows nothing could not be told from one that does.
        data.ClearTimedText();
        // The fifth argument is the bare cause without its top bit: 0x34A1 gives 0x21.
        engine().DoCause(line, c.cause, 0, static_cast<std::uint8_t>(c.cause & 0x7F), 0, 0);
        EXPECT_EQ(data.TimedText, c.shown ? GetInfoTextGerman(c.cause) : std::string());
    }
    // The last case, cause 0, left the text empty, so what is found now comes from the display
    // alone.
    engine().DoDisplay(line, "Gebuehr 0,12");
    EXPECT_EQ(data.TimedText, "Gebuehr 0,12");
}

TEST_F(DaemonEngineHooksTest, TheNetworksDisplayDuringACallReachesTheLine) {
    startOn(kOverlapNetwork);
    const std::uint32_t line = connectedCall("200");
    ASSERT_NE(line, 0u);
    // The connected call is the newest, so its entry is the last one. The identifier that "do"
    // wants begins after the first five characters and runs to the next space.
    const std::string call = calls().back();
    sim->ok("do " + call.substr(5, call.find(' ', 5) - 5) + " display \"Hallo\"");
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return daemon->LineData(line)->TimedText == "Hallo"; }, 10000))
        << daemon->LineData(line)->TimedText;
}

TEST_F(DaemonEngineHooksTest, HandsetKeysAndDigitsReachTheWindowsWithTheirKind) {
    startOn(kOverlapNetwork);
    struct Case {
        std::int32_t key;
        std::uint32_t kind;
        const char* text;
    };
    // Keys 1 to 9 stand for their own digit, 10 for 0. Keys 16 and 17 carry no text and differ
    // only in the kind, 1 and 0.
    const Case cases[] = {{16, 1, ""},        {17, 0, ""},       {1, 2, "1"},  {9, 2, "9"},
                          {10, 2, "0"},       {11, 2, "*"},      {12, 2, "#"}, {13, 3, "NATJA-M"},
                          {14, 3, "NATJA-R"}, {15, 3, "NATJA-D"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        window.seen.clear();
        engine().DoHandsetKey(c.key);
        const auto seen = window.of(WM_DAEMON_HANDSETDIGITS);
        ASSERT_EQ(seen.size(), 1u);
        // The kind sits from bit 24 upwards, so kind 3 gives 0x03000000. The value is widened to
        // WParam before the shift. The low bits stay 0 because a bare key belongs to no line.
        EXPECT_EQ(seen[0].wParam, platform::WParam{c.kind} << 24);
        EXPECT_EQ(seen[0].text2, c.text);
    }
    // Keys the handset does not have say nothing.
    window.seen.clear();
    // 0 and 18 lie just outside the range 1 to 17 tested above.
    engine().DoHandsetKey(0);
    engine().DoHandsetKey(18);
    EXPECT_TRUE(window.of(WM_DAEMON_HANDSETDIGITS).empty());

    // Digits typed on the handset of a line: the line in the low bits, the kind on top.
    window.seen.clear();
    engine().DoHandsetDigits(engine().GetLine(2), 2, "12#");
    const auto digits = window.of(WM_DAEMON_HANDSETDIGITS);
    ASSERT_EQ(digits.size(), 1u);
    EXPECT_EQ(digits[0].wParam, (platform::WParam{2} << 24) | 2);
    EXPECT_EQ(digits[0].text2, "12#");
}

TEST_F(DaemonEngineHooksTest, DigitsDialledIntoACallJoinTheLinesDialledText) {
    startOn(kOverlapNetwork);
    // Overlap: the first digits wait in set-up for the rest.
    std::uint32_t line = 0;
    // Only 2345 begins with 23, so the network can neither connect nor refuse the call yet.
    ASSERT_TRUE(engine().Dial(line, "23"));
    ASSERT_TRUE(lineReaches(line, kLineSetup));
    // The rest is sent only once the simulator itself reports the call as waiting for digits; the
    // line state alone does not show that.
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return newestCallField("state") == "dialling"; }, 10000))
        << calls().back();
    // The line is no longer 0, so Dial adds to the call on it instead of starting another: 23 and
    // 45 make 2345, and that party answers.
    ASSERT_TRUE(engine().Dial(line, "45"));
    EXPECT_EQ(daemon->LineData(line)->DialledText, "2345");
    EXPECT_EQ(daemon->LineData(line)->DisplayName, "2345");
    EXPECT_TRUE(lineReaches(line, kLineConnected));
    EXPECT_EQ(newestCallField("remote"), "2345");

    // DTMF on the connected call.
    TDaemonCommandOptions dtmf;
    // The command names no line; the one connected call takes the digits, and they are appended to
    // 2345 as 234519#.
    dtmf.TransferGiven = 1;
    dtmf.TransferTarget = "19#";
    daemon->ExecuteCommand(dtmf);
    EXPECT_EQ(daemon->LineData(line)->DialledText, "234519#");
    hangUpAllLines();
}

TEST_F(DaemonEngineHooksTest, AnEmptyNumberStartsNoCallAndLeavesTheLineForTheNext) {
    startOn(kOverlapNetwork);
    // Noted before the failed attempt, so that the later comparison shows the same line is free
    // again.
    const std::uint32_t first = engine().FindFreeLineOfType(kLineCall);
    ASSERT_NE(first, 0u);
    std::uint32_t line = 0;
    EXPECT_FALSE(engine().Dial(line, ""));
    EXPECT_EQ(engine().CountBusyLinesOfType(kLineCall), 0u) << "no call is under way";
    // Dial starts a new call only from 0, so whatever the failed attempt left here is wiped.
    line = 0;
    ASSERT_TRUE(engine().Dial(line, "200"));
    EXPECT_EQ(line, first);
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    EXPECT_EQ(newestCallField("remote"), "200");
    hangUpAllLines();
}

TEST_F(DaemonEngineHooksTest, RedialDialsTheNewestNumberAndAnEntryItsOwnNumber) {
    startOn(kOverlapNetwork);
    std::uint32_t line = 0;
    // Nothing has been dialled yet, so there is no number to repeat.
    EXPECT_FALSE(engine().DialRecent(line));

    // Two different numbers in this order tell the newest, 200, from the oldest.
    ASSERT_NE(connectedCall("2345"), 0u);
    hangUpAllLines();
    ASSERT_NE(connectedCall("200"), 0u);
    hangUpAllLines();
    line = 0;
    ASSERT_TRUE(engine().DialRecent(line));
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    EXPECT_EQ(newestCallField("remote"), "200");
    hangUpAllLines();

    daemon->Telephony().SetOwnMsn("5551");
    TJTelefonbuchData entry;
    entry.SetName("Zweite Nummer");
    entry.SetNumber("2345");
    entry.SetUseOwnMsn(true);
    entry.SetOwnMsn("5552");
    line = 0;
    ASSERT_TRUE(engine().DialEntry(entry, line));
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    EXPECT_EQ(newestCallField("local"), "5552");
    // The entry's number 5552 served for that call only; the daemon's own number is unchanged.
    EXPECT_EQ(daemon->Telephony().OwnMsn(), "5551");
    hangUpAllLines();

    // The entry still holds 5552, but with the flag off the call goes out under the daemon's 5551.
    entry.SetUseOwnMsn(false);
    line = 0;
    ASSERT_TRUE(engine().DialEntry(entry, line));
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    EXPECT_EQ(newestCallField("local"), "5551");
    hangUpAllLines();
}

TEST_F(DaemonEngineHooksTest, TheOwnNumberGoesIntoEveryControllersListen) {
    startOn(kOverlapNetwork);
    daemon->Telephony().SetOwnMsn("5552");
    engine().ApplyOwnMsn();
    TCapiPartyNumber own;
    own.Digits = "5552";
    CapiHeldStruct wanted;
    // The listen holds the number in its encoded form, so the expected value goes through the
    // encoder for calling numbers as well.
    EncodeCallingPartyNumber(wanted, own);
    // The network describes only controller 1, yet the records of all possible controllers must
    // carry the number.
    for (std::uint32_t controller = 1; controller <= TCapiBasic::kMaxControllers; ++controller) {
        EXPECT_EQ(engine().GetControllerRecord(controller).ListenNumber, wanted) << controller;
    }
    // The renewed listen still takes calls.
    sim->ok("call dashed");
    // The caller dials 5551 while the own number is 5552, so the number in the listen does not
    // restrict which calls come in.
    EXPECT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));

    daemon->Telephony().SetOwnMsn("");
    engine().ApplyOwnMsn();
    EXPECT_TRUE(engine().GetControllerRecord(1).ListenNumber.empty());
}

TEST_F(DaemonEngineHooksTest,
       RegistrationHandsTheOptionsToTheLinesAndStartsTheMessageNumbersAgain) {
    startOn(kOverlapNetwork);
    struct Case {
        bool earlyB3, lateDisconnect, internalDtmf;
    };
    // The second round has to take back what the first one set: the early B3 bit and the late
    // disconnect must go off again.
    for (const Case c : {Case{true, true, true}, Case{false, false, false}}) {
        SCOPED_TRACE(c.earlyB3);
        daemon->Options().EarlyB3Connect = c.earlyB3;
        daemon->Options().LateDisconnect = c.lateDisconnect;
        daemon->InternalDtmf = c.internalDtmf;
        // Cleared beforehand, so that in the first round the flags can only have been set by
        // AfterRegister.
        for (std::uint32_t n = 1; n <= engine().LineCount(); ++n) {
            engine().GetLine(n).InbandDTMFSend = false;
            engine().GetLine(n).InbandDTMFListen = false;
        }
        // Message numbers far on from an earlier registration.
        for (int i = 0; i < 5000; ++i) {
            engine().NextMessageNumber();
        }
        // Called directly, without a new registration. After 5000 numbers the counter is far
        // beyond the limit of 4102 checked below, so only a restart can pass.
        engine().AfterRegister();
        // The numbers start again (4082 the first; the listen that follows takes a few).
        EXPECT_LT(engine().NextMessageNumber(), 4082 + 20);
        for (std::uint32_t n = 1; n <= engine().LineCount(); ++n) {
            const TCapiLine& line = engine().GetLine(n);
            EXPECT_EQ((line.InfoMask & kInfoMaskEarlyB3) != 0, c.earlyB3) << n;
            EXPECT_EQ(line.KeepInBand(), c.lateDisconnect) << n;
            EXPECT_EQ(line.InbandDTMFSend, c.internalDtmf) << n;
            EXPECT_EQ(line.InbandDTMFListen, c.internalDtmf) << n;
        }
    }
}

TEST_F(DaemonEngineHooksTest, ARecordingOfOneCallSwitchesItselfOffWhenTheCallEnds) {
    startOn(kOverlapNetwork);
    struct Case {
        bool oneConnection;
        bool switchAfter;
        std::size_t resets;
    };
    // A one-call recording turns the switch off and tells the window once; an ordinary one leaves
    // the switch on and sends no reset.
    for (const Case c : {Case{true, false, 1}, Case{false, true, 0}}) {
        SCOPED_TRACE(c.oneConnection);
        window.seen.clear();
        // Set in each round, because the first round ends with the switch off.
        daemon->Options().RecordingSwitch = true;
        daemon->Options().RecordOneConnection = c.oneConnection;
        const std::uint32_t line = connectedCall("200");
        ASSERT_NE(line, 0u);
        EXPECT_TRUE(pumpUntil(
            loop, [&] { return engine().IsRecording(line); }, 10000));
        // Fetched while the recording runs, since the file is looked for after the call has ended.
        const std::string recording = engine().RecordingFileName(line);
        EXPECT_EQ(std::filesystem::path(recording).parent_path(),
                  std::filesystem::path(daemon->MessageDir));
        hangUpAllLines();
        // Lets messages still waiting reach the window before the resets are counted.
        loop.processMessages();
        EXPECT_TRUE(std::filesystem::is_regular_file(recording)) << recording;
        EXPECT_EQ(daemon->Options().RecordingSwitch, c.switchAfter);
        EXPECT_EQ(window.of(WM_DAEMON_ONESHOTRESET).size(), c.resets);
    }
}

}  // namespace
}  // namespace korvane::test
