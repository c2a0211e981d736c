// What a start makes of the calls a killed telephone left on disk: each is journaled once,
// also when the start that journaled it was killed before it removed their file, and a file
// of them that is damaged is set aside and reported, never deleted without a word.
#include <gtest/gtest.h>

#include <filesystem>

#include "daemon/calls_in_progress.h"
#include "daemon/journal_line.h"
#include "foundation/records/call_log_records.h"
#include "tests/daemon/daemon_fixture.h"
#include "tests/tools/isdnsim/door_network.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

TCallEntry callUpAtTheKill(const std::string& remote) {
    TCallEntry entry;
    entry.Own.Digits = "5551";
    entry.Remote.Digits = remote;
    entry.Start = 45000.25;
    entry.Direction = 1;
    entry.Duration = 12;
    entry.RunTime = 15;
    return entry;
}

class CallsLeftBehindTest : public ::testing::Test {
  protected:
    // Starts a telephone on the data folder, lets it journal what it finds and stops it: the
    // errors it reported.
    std::vector<std::string> startAndStop() {
        auto daemon = makeDaemon(loop);
        RecordingWindow window(loop);
        daemon->RegisterClientWindow(window.handle());
        daemon->applyLanguage(ResModule{}, true);
        EXPECT_EQ(daemon->Start(false, 0, nullptr), kDaemonStarted);
        daemon->Stop();
        loop.processMessages();
        std::vector<std::string> errors;
        for (const SeenMessage& m : window.of(WM_DAEMON_ERROR)) {
            errors.push_back(m.text2);
        }
        return errors;
    }
    std::vector<std::string> journaledRemotes() const {
        TJISDNCallLogTable journal;
        journal.LoadFromFile((home.dataFolder() / "journal.dat").string());
        std::vector<std::string> remotes;
        for (std::size_t i = 0; i < journal.RecordCount(); ++i) {
            const auto& entry = static_cast<const TJISDNCallLogData&>(journal.GetRecord(i));
            EXPECT_EQ(entry.Reason, kReasonEndedWithTheProgram);
            remotes.push_back(entry.Party2.Digits);
        }
        return remotes;
    }
    std::filesystem::path leftFile(const std::string& name) const {
        return home.dataFolder() / name;
    }
    // The name of a file in the data folder, as the home's folder writes it.
    std::string leftName(const std::string& name) const {
        std::filesystem::create_directories(home.dataFolder());
        return (std::filesystem::path("data") / "Korvane 2" / name).string();
    }

    DaemonHome home;
    isdnsim::test::SimProcess sim{isdnsim::test::doorNetwork()};
    platform::MessageLoop loop;
};

// The start journals the calls and is killed before it removes their file: the journal and
// the file are on disk as the kill left them. The next start journals nothing twice.
TEST_F(CallsLeftBehindTest, CallsJournaledByAStartKilledBeforeItRemovedTheirFileAreNotRepeated) {
    const std::string content =
        EncodeCallsInProgress({callUpAtTheKill("100"), callUpAtTheKill("0301234")});
    home.folder.write(leftName("calls-up.4242"), content);
    EXPECT_TRUE(startAndStop().empty());
    ASSERT_EQ(journaledRemotes(), (std::vector<std::string>{"100", "0301234"}));
    EXPECT_FALSE(std::filesystem::exists(leftFile("calls-up.4242")));

    // As the kill left it: the calls in the journal, their file still there.
    home.folder.write(leftName("calls-up.4242"), content);
    EXPECT_TRUE(startAndStop().empty());
    EXPECT_EQ(journaledRemotes(), (std::vector<std::string>{"100", "0301234"}));
    EXPECT_FALSE(std::filesystem::exists(leftFile("calls-up.4242")));

    // A call of the same parties that started at another moment is another call.
    TCallEntry later = callUpAtTheKill("100");
    later.Start = 45001.25;
    home.folder.write(leftName("calls-up.4243"), EncodeCallsInProgress({later}));
    EXPECT_TRUE(startAndStop().empty());
    EXPECT_EQ(journaledRemotes(), (std::vector<std::string>{"100", "0301234", "100"}));
}

// A file of the calls that are up larger than the telephone ever writes is damaged: the start
// journals the calls its start holds, sets it aside and says so, with its name and where it
// is kept.
TEST_F(CallsLeftBehindTest, AFileOverAMegabyteIsSetAsideAndReportedWithItsCallsJournaled) {
    const std::string content = EncodeCallsInProgress({callUpAtTheKill("100")});
    const std::string tail(TCallsLeftBehind::kMostBytes, 'x');
    home.folder.write(leftName("calls-up.9"), content + tail);
    const std::vector<std::string> errors = startAndStop();
    EXPECT_EQ(journaledRemotes(), (std::vector<std::string>{"100"}));
    EXPECT_FALSE(std::filesystem::exists(leftFile("calls-up.9")));
    ASSERT_TRUE(std::filesystem::exists(leftFile("calls-up.9.bad")));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "\"" + leftFile("calls-up.9").string() +
                  "\", the file of the calls that were up when the program was killed, is "
                  "damaged: it holds " +
                  std::to_string(content.size() + tail.size()) +
                  " bytes, more than such a file can (1048576). The calls that could be read "
                  "from its start (1) are in the journal. It is kept as \"" +
                  leftFile("calls-up.9.bad").string() + "\".");
}

}  // namespace
}  // namespace korvane::test
