// The recording a journal entry names is one that was made: while the answering machine is
// on, every incoming call gets the name of the message the machine would record, but only a
// call whose caller the machine recorded is journaled with it (as the machine's new message);
// a call the user took, rejected or that ended before the machine recorded names none and is
// not marked as the machine's. The user's recording is named as the user's.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "daemon/calls_in_progress.h"
#include "foundation/records/call_log_records.h"
#include "tests/daemon/daemon_call_fixture.h"
#include "tests/support/temp_folder.h"

namespace korvane::test {
namespace {

class JournalRecordingsTest : public DaemonCallTest {
  public:
    void SetUp() override { start(kSpeakingCallerNetwork.c_str()); }

    // The machine answers after `delaySeconds` with an announcement of `announcementMs`.
    void machineOn(int delaySeconds, int announcementMs) {
        TJVoiceBoxData& profile = answeringProfile("Scenario");
        profile.DelayUntilAccept = delaySeconds;
        profile.AnnouncementFile =
            home.folder.write("long-ansage.wav", waveFile(sine(600, announcementMs * 8, 6000)));
        daemon->VoiceBoxTable().PostCurrent();
        daemon->SetVoiceBoxEnabled(true);
    }
    std::uint32_t ringing() {
        sim->ok("call door");
        EXPECT_TRUE(pumpUntil(
            loop, [&] { return busyLine() != 0; }, 10000));
        return busyLine();
    }
    // The journal's one entry once every line is idle again.
    const TJISDNCallLogData* journaled() {
        const bool done = pumpUntil(
            loop, [&] { return daemon->CallLog().RecordCount() == 1 && busyLine() == 0; }, 30000);
        if (!done) {
            return nullptr;
        }
        return &static_cast<const TJISDNCallLogData&>(daemon->CallLog().CurrentRecord());
    }
    bool machineHasTheCall(std::uint32_t line) {
        return pumpUntil(
            loop,
            [&] {
                return daemon->Engine().GetLineState(line) == kLineConnected &&
                       daemon->Engine().IsScriptRunning(line);
            },
            10000);
    }
    void userAnswers(std::uint32_t line, std::uint16_t reject) {
        // As the telephone window's accept and reject buttons: the user, not the machine.
        daemon->Engine().StopScript(line);
        daemon->Engine().AnswerCall(line, reject, 0);
    }
};

// A way a call went while the machine was on, without the machine recording the caller.
struct UnrecordedCall {
    const char* name;
    int delaySeconds;  // until the machine answers
    std::function<void(JournalRecordingsTest&, std::uint32_t line)> act;
};

const UnrecordedCall kUnrecordedCalls[] = {
    {"TheUserAcceptsBeforeTheMachineAnswers", 30,
     [](JournalRecordingsTest& t, std::uint32_t line) {
         t.userAnswers(line, 0);
         ASSERT_TRUE(t.lineReaches(line, kLineConnected));
         t.sim->ok("hangup 1");
     }},
    {"TheUserRejectsIt", 30,
     [](JournalRecordingsTest& t, std::uint32_t line) { t.userAnswers(line, 1); }},
    {"TheCallerGivesUpWhileItRings", 30,
     [](JournalRecordingsTest& t, std::uint32_t) { t.sim->ok("hangup 1"); }},
    {"TheCallerHangsUpDuringTheAnnouncement", 1,
     [](JournalRecordingsTest& t, std::uint32_t line) {
         ASSERT_TRUE(t.machineHasTheCall(line));
         t.sim->ok("hangup 1");
     }},
};

void PrintTo(const UnrecordedCall& call, std::ostream* out) {
    *out << call.name;
}

class UnrecordedCallTest : public JournalRecordingsTest,
                           public ::testing::WithParamInterface<UnrecordedCall> {};

TEST_P(UnrecordedCallTest, NamesNoRecording) {
    machineOn(GetParam().delaySeconds, 5000);
    const std::uint32_t line = ringing();
    ASSERT_NE(line, 0u);
    GetParam().act(*this, line);
    const TJISDNCallLogData* entry = journaled();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Message.Str(), "") << "no recording was made";
    EXPECT_FALSE(entry->MessageNew);
    EXPECT_FALSE(entry->VoiceBoxMessage) << "marked as the machine's message";
}

INSTANTIATE_TEST_SUITE_P(WhileTheMachineIsOn, UnrecordedCallTest,
                         ::testing::ValuesIn(kUnrecordedCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalRecordingsTest, TheMachinesRecordingIsNamedAsItsNewMessage) {
    machineOn(1, 200);
    const std::uint32_t line = ringing();
    ASSERT_TRUE(machineHasTheCall(line));
    // The caller speaks until the machine's time limit ends the call.
    const TJISDNCallLogData* entry = journaled();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(std::filesystem::is_regular_file(entry->Message.Str())) << entry->Message.Str();
    EXPECT_TRUE(entry->VoiceBoxMessage);
    EXPECT_TRUE(entry->MessageNew);
}

TEST_F(JournalRecordingsTest, TheUsersRecordingIsNamedAsTheUsers) {
    daemon->Options().RecordingSwitch = true;
    const std::uint32_t line = ringing();
    userAnswers(line, 0);
    ASSERT_TRUE(lineReaches(line, kLineConnected));
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return daemon->Engine().IsRecording(line); }, 10000));
    sim->ok("hangup 1");
    const TJISDNCallLogData* entry = journaled();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(std::filesystem::is_regular_file(entry->Message.Str())) << entry->Message.Str();
    EXPECT_FALSE(entry->VoiceBoxMessage);
    EXPECT_TRUE(entry->MessageNew);
}

// A recording that starts is on disk with the call at once, for the case that the telephone
// is killed before the call's next second.
TEST_F(JournalRecordingsTest, ARecordingThatStartsIsKeptWithTheCallUpAtOnce) {
    daemon->Options().RecordingSwitch = true;
    const std::uint32_t line = ringing();
    userAnswers(line, 0);
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return daemon->Engine().IsRecording(line); }, 10000));
    std::string content;
    for (const auto& item : std::filesystem::directory_iterator(daemon->DatabaseDir)) {
        if (item.path().filename().string().rfind("calls-up.", 0) == 0) {
            content = testing::TempFolder::read(item.path().string());
        }
    }
    std::vector<TCallEntry> calls;
    ASSERT_TRUE(DecodeCallsInProgress(content, calls));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Recording, daemon->LineData(line)->RecordingFileName);
    EXPECT_FALSE(calls[0].Recording.empty());
    sim->ok("hangup 1");
}

// The README's demo as a user tries it: the demo network's caller "door" rings the telephone
// whose answering machine is on with its shipped profile (announcement and beep), and leaves
// a message that the journal names as the machine's.
class DemoCallerTest : public DaemonCallTest {};

TEST_F(DemoCallerTest, LeavesTheAnsweringMachineAMessage) {
    const std::string demo = std::string(KORVANE_TEST_DATA) + "/../data/isdnsim/";
    sim = std::make_unique<isdnsim::test::SimProcess>(
        testing::TempFolder::read(demo + "demo.conf"), false,
        std::vector<std::pair<std::string, std::string>>{
            {"announcement.wav", testing::TempFolder::read(demo + "announcement.wav")}});
    ASSERT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
    daemon->SetVoiceBoxEnabled(true);
    sim->ok("call door");
    ASSERT_TRUE(pumpUntil(
        loop, [&] { return daemon->CallLog().RecordCount() == 1 && busyLine() == 0; }, 90000));
    const auto& entry = static_cast<const TJISDNCallLogData&>(daemon->CallLog().CurrentRecord());
    EXPECT_EQ(entry.CallClass(), 'B');
    ASSERT_FALSE(entry.Message.empty()) << "the caller left no message";
    EXPECT_TRUE(entry.VoiceBoxMessage);
    EXPECT_TRUE(entry.MessageNew);
    // The caller's words after the beep, not only the silence before the hang-up.
    const auto bytes = std::filesystem::file_size(entry.Message.Str());
    EXPECT_GT(bytes, 2u * 8000u) << entry.Message.Str();
}

}  // namespace
}  // namespace korvane::test
