// Every finished call leaves one journal entry and one "kv_journal.txt" line with the
// call's class, parties and durations; a call the accept rules refuse leaves neither.
#include <gtest/gtest.h>

#include <functional>

#include "daemon/journal_line.h"
#include "daemon/lookup/db_file_telephony.h"
#include "foundation/records/call_deflection_records.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/number_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/voice_box_records.h"
#include "tests/audio/audio_files.h"
#include "tests/daemon/daemon_call_fixture.h"

namespace korvane::test {
namespace {

// Drives the daemon against the simulated network and reads each result back from two places: the
// records of CallLog() and the lines of the journal file. A test starts the daemon, causes a call,
// pumps the loop until the record or the idle line shows, and only then compares. The waits
// matter, because the daemon works through the message loop and nothing has settled when a command
// returns.
class DaemonJournalTest : public DaemonCallTest {
  public:
    void startWithJournalFile() {
        start();
        daemon->Options().JournalToDisk = true;
    }
    // Reads the whole file anew at each call, so the result holds every line written so far in the
    // test and its size can be compared with the number of entries.
    std::vector<std::string> journalLines() {
        const std::string text = testing::TempFolder::read(
            (std::filesystem::path(daemon->Options().LogFolder) / "kv_journal.txt").string());
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find("\r\n", start);
            lines.push_back(text.substr(start, end - start));
            // A last line without "\r\n" ends the loop here; npos + 2 would wrap round to 1 and
            // read the text again. For "a\r\nb" the starts are 0, 3 and then 4, the size, giving
            // "a" and "b". A closing "\r\n" adds no empty line.
            start = end == std::string::npos ? text.size() : end + 2;
        }
        return lines;
    }
    // The simulator's id of its newest call.
    std::string newestCallId() {
        const auto all = calls();
        // Guards back(), which must not be called on an empty list.
        if (all.empty()) {
            return "0";
        }
        const std::string& last = all.back();
        // Skips the five characters of "call " and takes what follows up to the next space: in
        // "call 12 state=..." the space is found at 7, so two characters, "12", are returned.
        return last.substr(5, last.find(' ', 5) - 5);
    }
    void dial(const std::string& number) {
        TDaemonCommandOptions command;
        command.NumberGiven = 1;
        command.Number = number;
        daemon->ExecuteCommand(command);
    }
    // Only gives the command; the lines become free while the loop runs, so callers wait with
    // allIdle() or for the journal entry afterwards.
    void hangUpAll() {
        TDaemonCommandOptions command;
        command.SwitchH = 1;
        daemon->ExecuteCommand(command);
    }
    // busyLine() gives 0 when no line carries a call. The result is false if a line is still busy
    // when the time is up, so it has to be asserted.
    bool allIdle() {
        return pumpUntil(
            loop, [&] { return busyLine() == 0; }, 10000);
    }
};

// One way a call can end and what the journal must say of it. In callClass the letter gives the
// direction, A for outgoing and B for incoming, and a small letter stands for a call that was
// never connected.
struct Outcome {
    const char* name;
    std::function<void(DaemonJournalTest&)> call;
    char callClass;
    const char* party2;
    bool connected;
};

// The rows run one after another on the same daemon without clearing anything, so entries and
// lines add up: after the third row there must be three of each.
TEST_F(DaemonJournalTest, EachFinishedCallLeavesOneEntryAndOneLine) {
    startWithJournalFile();
    const Outcome outcomes[] = {
        {"outgoing answered",
         [](DaemonJournalTest& t) {
             const std::uint32_t line = t.connectedCall("200");
             ASSERT_NE(line, 0u);
             t.hangUpAll();
         },
         'A', "200", true},
        {"outgoing busy", [](DaemonJournalTest& t) { t.dial("201"); }, 'a', "201", false},
        {"incoming answered",
         [](DaemonJournalTest& t) {
             t.sim->ok("call door");
             ASSERT_NE(answerRingingCall(*t.daemon, t.loop), 0u);
             // Here the network side ends the call, not the daemon, which is why the simulator's
             // id is needed.
             t.sim->ok("hangup " + t.newestCallId());
         },
         'B', "5550100", true},
        {"incoming rejected",
         [](DaemonJournalTest& t) {
             t.sim->ok("call door");
             ASSERT_TRUE(pumpUntil(
                 t.loop, [&] { return t.busyLine() != 0; }, 10000));
             // The user turns the caller away as busy.
             ASSERT_TRUE(t.daemon->Engine().AnswerCall(t.busyLine(), 3, 0));
         },
         'b', "5550100", false},
        {"incoming missed",
         [](DaemonJournalTest& t) {
             t.sim->ok("call door");
             ASSERT_TRUE(pumpUntil(
                 t.loop, [&] { return t.busyLine() != 0; }, 10000));
             // The caller gives up while the line still rings; nobody has answered or rejected the
             // call.
             t.sim->ok("hangup " + t.newestCallId());
         },
         'b', "5550100", false},
    };
    std::size_t entries = 0;
    for (const auto& outcome : outcomes) {
        SCOPED_TRACE(outcome.name);
        // An ASSERT that fails inside the lambda leaves only the lambda; the loop goes on, and the
        // checks below then report the row as well.
        outcome.call(*this);
        ++entries;
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return daemon->CallLog().RecordCount() >= entries; }, 10000));
        ASSERT_TRUE(allIdle());
        loop.processMessages();
        // The wait above accepts more entries than expected. The exact count is checked only once
        // the lines are idle and the queue is empty, so that a second entry for the same call,
        // written late, is caught.
        ASSERT_EQ(daemon->CallLog().RecordCount(), entries);
        const auto& entry =
            static_cast<const TJISDNCallLogData&>(daemon->CallLog().CurrentRecord());
        EXPECT_EQ(entry.CallClass(), outcome.callClass);
        EXPECT_EQ(entry.Party2.Digits, outcome.party2);
        // Compares two truth values, so it works both ways: a connected call must last at least 1
        // although it is hung up at once, and one never connected must stay below 1.
        EXPECT_EQ(entry.Duration >= 1, outcome.connected) << entry.Duration;
        EXPECT_GE(entry.RunTimeValue, 0);
        const auto lines = journalLines();
        ASSERT_EQ(lines.size(), entries);
        // The semicolons pin the letter to a field of its own, and the search minds the case:
        // ";a;" is not found in a line with ";A;".
        EXPECT_NE(lines.back().find(std::string(";") + outcome.callClass + ";"), std::string::npos)
            << lines.back();
        EXPECT_NE(lines.back().find(outcome.party2), std::string::npos) << lines.back();
    }
}

TEST_F(DaemonJournalTest, AStopJournalsTheDialledCallThatIsConnected) {
    // The window's quit stops the daemon with the call still up.
    startWithJournalFile();
    ASSERT_NE(connectedCall("200"), 0u);
    // The test never hangs up, so the entry can only come from the stop itself. It is read from
    // what was saved, not from the running daemon's log.
    daemon->Stop();
    const TJISDNCallLogData* saved = onlySavedEntry();
    ASSERT_NE(saved, nullptr);
    const auto& entry = *saved;
    EXPECT_EQ(entry.CallClass(), 'A');
    EXPECT_EQ(entry.Party2.Digits, "200");
    EXPECT_GE(entry.Duration, 1);
    ASSERT_EQ(journalLines().size(), 1u);
    EXPECT_NE(journalLines()[0].find(";A;"), std::string::npos) << journalLines()[0];
}

TEST_F(DaemonJournalTest, ARefusedCallerLeavesNoEntryAndNoLine) {
    startWithJournalFile();
    // The list holds the number with a leading 0, while the caller comes as 5550199 with number
    // type 2. The two have to be matched as the same number.
    daemon->Telephony().RejectList().AddRecent("05550199", 10);
    TCapiPartyNumber caller;
    caller.TypeOfNumber = 2;
    caller.Digits = "5550199";
    // Makes sure that the rule itself refuses this caller; otherwise an empty journal further down
    // would prove nothing about the rule.
    ASSERT_FALSE(daemon->Telephony().AcceptsCall(TCapiPartyNumber{}, caller));
    sim->ok("call stranger");
    const std::string id = newestCallId();
    // The condition is never true, so the loop simply runs for the full 500 ms. That gives the
    // daemon time to take or journal the call wrongly; the result is false by design and is
    // ignored.
    pumpUntil(
        loop, [] { return false; }, 500);
    sim->command("hangup " + id);
    ASSERT_TRUE(allIdle());
    loop.processMessages();
    ASSERT_EQ(daemon->CallLog().RecordCount(), 0u)
        << static_cast<const TJISDNCallLogData&>(daemon->CallLog().CurrentRecord()).Party2.Digits;
    EXPECT_TRUE(journalLines().empty());
}

TEST_F(DaemonJournalTest, CallsTheRulesRefuseAreLeftToRingOutAndLeaveNoTrace) {
    startWithJournalFile();
    struct Case {
        const char* name;
        std::function<void(TDbFileTelephony&)> rule;
    };
    const Case cases[] = {
        {"caller in the reject list",
         [](TDbFileTelephony& lookup) { lookup.RejectList().AddRecent("05550199", 10); }},
        {"call to a number that is not ours",
         [](TDbFileTelephony& lookup) {
             // Only 5551 is listed, and the stranger calls 5552, so the call is refused for the
             // number dialled and not for who calls.
             lookup.SetAcceptMode(kAcceptListedMsns);
             lookup.AcceptMsnList().AddRecent("5551", 10);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDbFileTelephony& lookup = daemon->Telephony();
        // Each row starts from open rules. Without this the reject list of the first row would
        // still refuse the caller in the second, and the number rule would not be tested.
        lookup.RejectList().Clear();
        lookup.AcceptMsnList().Clear();
        lookup.SetAcceptMode(kAcceptAll);
        c.rule(lookup);
        sim->ok("call stranger");
        // The call is ignored, so that another telephone on the bus may take it; with none
        // the network clears it as unanswered (Q.931 cause 18, no user responding).
        ASSERT_TRUE(pumpUntil(
            loop, [&] { return calls().back().find(" state=cleared ") != std::string::npos; },
            10000))
            << calls().back();
        const std::string status = calls().back();
        EXPECT_NE(status.find(" cause=18 "), std::string::npos) << status;
        ASSERT_TRUE(allIdle());
        loop.processMessages();
        EXPECT_EQ(daemon->CallLog().RecordCount(), 0u);
        EXPECT_TRUE(journalLines().empty());
    }
}

// With one call line (the default), a second call the network offers while the line
// carries a call, ringing or connected, finds no line: it is left to other devices as one
// the rules refuse, but the user learns of it: the journal keeps it as a call not taken,
// with the caller's name, at once. A caller the rules refuse is still not journaled.
TEST_F(DaemonJournalTest, ASecondCallWhileTheOnlyLineIsBusyIsJournaledAsNotTaken) {
    startWithJournalFile();
    // The test rests on this: with a second line free the second call would be offered there and
    // not be journaled as not taken.
    ASSERT_EQ(daemon->MaxCon, 1);
    // Stored under the number with its leading 0; the name must still be found for the caller
    // 5550199 and end up in the entry's Text1.
    auto& entry = static_cast<TJTelefonbuchData&>(*daemon->Telephony().PhoneBook().Append());
    entry.SetName("Fremder");
    entry.SetNumber("05550199");
    daemon->Telephony().PhoneBook().PostCurrent();
    struct Case {
        const char* name;
        bool connected;  // the first call is answered before the second comes
        bool refused;    // the second caller is in the reject list
    };
    // Runs on over all rows. The first two rows add two entries each, the second call's and then
    // the first call's; the refused row adds only the first call's. The counts after the rows are
    // 2, 4 and 5.
    std::size_t entries = 0;
    for (const Case c :
         {Case{"the first rings", false, false}, Case{"the first is connected", true, false},
          Case{"a refused caller", false, true}}) {
        SCOPED_TRACE(c.name);
        daemon->Telephony().RejectList().Clear();
        if (c.refused) {
            daemon->Telephony().RejectList().AddRecent("05550199", 10);
        }
        sim->ok("call door");
        if (c.connected) {
            ASSERT_NE(answerRingingCall(*daemon, loop), 0u);
        } else {
            ASSERT_TRUE(pumpUntil(
                loop, [&] { return busyLine() != 0; }, 10000));
        }
        const std::uint32_t first = busyLine();
        const std::string reply = sim->ok("call stranger");
        // The id is the last word of the reply. The space at the end keeps "call 7 " from matching
        // the line of call 70.
        const std::string second = "call " + reply.substr(reply.rfind(' ') + 1) + " ";
        // The network clears the call nobody took (cause 18, no user responding).
        const auto secondCleared = [&] {
            // Looks for the second call by its id at the start of the line, as the first call is
            // still up and is listed too.
            for (const std::string& call : calls()) {
                if (call.rfind(second, 0) == 0 &&
                    call.find(" state=cleared ") != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        ASSERT_TRUE(pumpUntil(loop, secondCleared, 30000)) << reply << "\n" << calls().back();
        loop.processMessages();
        if (!c.refused) {
            ++entries;
        }
        // Checked while the first call is still on its line: the entry for the call not taken must
        // not wait until the line is free.
        ASSERT_EQ(daemon->CallLog().RecordCount(), entries);
        if (!c.refused) {
            const auto& taken =
                static_cast<const TJISDNCallLogData&>(daemon->CallLog().CurrentRecord());
            EXPECT_EQ(taken.CallClass(), 'b');
            EXPECT_EQ(taken.Party1.Digits, "5552");
            EXPECT_EQ(taken.Party2.Digits, "5550199");
            EXPECT_EQ(taken.Text1.View(), "Fremder");
            EXPECT_EQ(taken.Reason, kReasonNoFreeLine);
            EXPECT_NE(journalLines().back().find(";b;"), std::string::npos)
                << journalLines().back();
            EXPECT_NE(journalLines().back().find("keine Leitung war frei"), std::string::npos)
                << journalLines().back();
        }
        // The first call is on its line as before.
        EXPECT_EQ(daemon->Engine().GetLineState(first), c.connected ? kLineConnected : kLineSetup);
        hangUpAll();
        ASSERT_TRUE(allIdle());
        loop.processMessages();
        // The first call is journaled when it ends, in the refused row too, since the reject list
        // names only the second caller.
        ++entries;
        ASSERT_EQ(daemon->CallLog().RecordCount(), entries);
    }
}

TEST_F(DaemonJournalTest, TheIniAutoAnswerAnswersAcceptedCallsToItsNumbersOnly) {
    start();
    // The file is named after the start, so the daemon has to read these settings when a call
    // comes and not only when it starts.
    const std::string ini = home.folder.write(
        "korvane.ini", "[AutoAnswer]\r\nActive=1\r\nAutoAnswerMSN1=\r\nAutoAnswerMSN2=5551\r\n");
    daemon->Options().IniFile = ini;
    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    // Nothing in the test answers, so only the automatic answer can bring the line to connected.
    EXPECT_TRUE(lineReaches(busyLine(), kLineConnected));
    hangUpAll();
    ASSERT_TRUE(allIdle());

    // A call to the other number rings on.
    sim->ok("call stranger");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    // Gives a wrong automatic answer 300 ms to happen; a check made at once would pass even if the
    // call were answered a moment later.
    pumpUntil(
        loop, [] { return false; }, 300);
    EXPECT_EQ(daemon->Engine().GetLineState(line), kLineSetup);
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

TEST_F(DaemonJournalTest, AnActiveVoiceBoxProfileGivesItsParametersAndASanitisedRecordingName) {
    start();
    auto& table = daemon->VoiceBoxTable();
    table.Clear();
    auto& profile = static_cast<TJVoiceBoxData&>(*table.Append());
    // The defaults come first, so that the values set below are not overwritten, and PostCurrent
    // comes last to store the finished record.
    daemon->SetVoiceBoxDefaults(profile);
    profile.Active = 255;
    profile.Name = "Nachts \"zu\"";
    profile.Msns = "5551";
    // All days are marked, so that the result does not depend on the day the test is run.
    profile.WeekDays.fill(1);
    table.PostCurrent();
    daemon->Options().NamingConvention = 1;
    daemon->Options().NamePrefix = true;

    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    const std::uint32_t line = busyLine();
    // Holds what must not reach a file name as it stands: a step to the parent folder, a line
    // break, and an umlaut as the single byte FC, which must become the two bytes C3 BC on disk.
    daemon->LineData(line)->CallerName = "../T\xFCr\r\n";
    bool found = false;
    std::string params = "unchanged";
    ASSERT_TRUE(daemon->Engine().GetScriptParams(line, found, params));
    EXPECT_TRUE(found);
    const auto items = SplitCommaText(params);
    ASSERT_EQ(items.size(), 10u) << params;
    EXPECT_EQ(items[0], "ScriptDescription=Nachts \"zu\"");
    // Cuts off the 14 characters of "RecordingFile=" and keeps the path. substr throws if the item
    // is shorter than that, so the place of the item in the list matters.
    const std::string recording = items[5].substr(std::string("RecordingFile=").size());
    // The "../" of the caller's name has not moved the file out of the message folder.
    EXPECT_EQ(std::filesystem::path(recording).parent_path(),
              std::filesystem::path(daemon->MessageDir));
    const std::string name = std::filesystem::path(recording).filename().string();
    EXPECT_EQ(name.rfind("VM - ", 0), 0u) << name;
    EXPECT_NE(name.find("T\xC3\xBCr"), std::string::npos) << name;  // UTF-8 on disk
    EXPECT_EQ(name.find_first_of("/\r\n"), std::string::npos) << name;
    // Asking for the parameters also leaves a mark in the line's data, not only in the returned
    // text.
    EXPECT_EQ(daemon->LineData(line)->RecordingKind, 1);

    // A call no profile answers gets no parameters.
    table.Clear();
    // Set again, because the successful call above has overwritten it; only then does the last
    // check show that a refusal leaves the text alone.
    params = "unchanged";
    EXPECT_FALSE(daemon->Engine().GetScriptParams(line, found, params));
    EXPECT_FALSE(found);
    EXPECT_EQ(params, "unchanged");
}

TEST_F(DaemonJournalTest, TheAnsweringMachineRecordsTheCallerUnderItsSanitisedName) {
    // Replaces the simulator before the daemon starts, so that the daemon registers with this
    // network and its speaking caller.
    sim = std::make_unique<isdnsim::test::SimProcess>(kSpeakingCallerNetwork);
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    daemon->Options().JournalToDisk = true;
    // The caller's name from the phone book would lead out of the message folder.
    auto& entry = static_cast<TJTelefonbuchData&>(*daemon->Telephony().PhoneBook().Append());
    entry.SetName("../../Haust\xFCr");
    entry.SetNumber("05550100");
    daemon->Telephony().PhoneBook().PostCurrent();

    answeringProfile("Tags").Msns = "5551";
    daemon->VoiceBoxTable().PostCurrent();
    daemon->Options().NamingConvention = 1;
    daemon->Options().NamePrefix = true;
    // Switched on only after the profile is stored and the naming is set, so the first call
    // already meets the complete settings.
    daemon->SetVoiceBoxEnabled(true);

    sim->ok("call door");
    // The machine answers, announces, beeps, records up to its limit and hangs up.
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return daemon->CallLog().RecordCount() == 1; }, 30000))
        << calls().back();
    const auto& record = static_cast<const TJISDNCallLogData&>(daemon->CallLog().CurrentRecord());
    // The journal entry's Message field holds the full path of the recording, which is how the
    // entry leads to the file.
    const std::filesystem::path recording(record.Message.View());
    EXPECT_EQ(recording.parent_path(), std::filesystem::path(daemon->MessageDir));
    const std::string name = recording.filename().string();
    EXPECT_EQ(name.rfind("VM - ", 0), 0u) << name;
    // Named in UTF-8 on disk, as every other program reads names.
    EXPECT_NE(name.find("Haust\xC3\xBCr"), std::string::npos) << name;
    EXPECT_EQ(name.find_first_of("/\r\n"), std::string::npos) << name;
    EXPECT_EQ(record.CallClass(), 'B');
    ASSERT_TRUE(std::filesystem::is_regular_file(recording)) << recording;
    const auto lines = journalLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(recording.string()), std::string::npos) << lines[0];

    // Python's wave module reads the recording: 8 kHz, and about the two seconds allowed.
    if (testing::run("python3 -c 'import wave' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps installs it)";
    }
    const std::string out = (home.folder.path() / "wave.txt").string();
    // The path is quoted for the shell because the file name contains spaces, as in "VM - ".
    ASSERT_EQ(testing::run("python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); "
                           "print(w.getframerate(), w.getnframes())' " +
                           testing::quoted(recording.string()) + " > " + testing::quoted(out)),
              0);
    const std::string facts = testing::TempFolder::read(out);
    int rate = 0;
    long frames = 0;
    ASSERT_EQ(std::sscanf(facts.c_str(), "%d %ld", &rate, &frames), 2) << facts;
    EXPECT_EQ(rate, 8000);
    // At 8000 frames a second the two bounds mean more than one and less than four seconds; a
    // recording of two seconds has about 16000 frames and lies well between them.
    EXPECT_GT(frames, 8000) << facts;
    EXPECT_LT(frames, 8000 * 4) << facts;
}

// A network that carries call deflection, and a party outside the line to deflect to.
const char* const kDeflectingNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold ect 3pty cf cd

[party 5561]
script = answer; wait 100000

[caller door]
from = 5550100
to = 5551
script = wait 100000
)";

TEST_F(DaemonJournalTest, ADeflectionRuleDeflectsTheCallAndTheJournalSaysWhereTo) {
    // This network offers cd among its services and has a party at 5561 that answers, so the
    // deflected call finds somebody there.
    sim = std::make_unique<isdnsim::test::SimProcess>(kDeflectingNetwork);
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    daemon->Options().JournalToDisk = true;
    auto& rule = static_cast<TJCallDeflectionData&>(*daemon->CallDeflectionTable().Append());
    rule.Active = 255;
    rule.Msn = "5551";
    rule.Target.Digits = "5561";
    rule.PresentationAllowed = 255;
    rule.WeekDays.fill(1);
    daemon->CallDeflectionTable().PostCurrent();

    sim->ok("call door");
    // The network takes the call away from the line and offers it at the rule's number.
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return daemon->CallLog().RecordCount() == 1; }, 10000))
        << calls().back();
    EXPECT_NE(calls().front().find(" diverted=5561"), std::string::npos) << calls().front();
    const auto& entry = static_cast<const TJISDNCallLogData&>(daemon->CallLog().CurrentRecord());
    EXPECT_EQ(entry.CallClass(), 'D');
    EXPECT_EQ(entry.Deflection.Number, "5561");
    // The other party stays the caller; the number the call was sent on to is kept apart, in
    // Deflection.
    EXPECT_EQ(entry.Party2.Digits, "5550100");
    const auto lines = journalLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(";D;"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Anruf weitergeleitet --> 5561."), std::string::npos) << lines[0];

    // Without the rule the next call rings here.
    daemon->CallDeflectionTable().Clear();
    // The same caller dials the same number again, so the only difference from the first call is
    // the missing rule.
    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return busyLine() != 0; }, 10000));
    EXPECT_EQ(calls().back().find(" diverted="), std::string::npos) << calls().back();
}

}  // namespace
}  // namespace korvane::test
