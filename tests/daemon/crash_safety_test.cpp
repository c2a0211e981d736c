// kvdaemon killed with SIGKILL while it stops and saves: every data file and the settings
// must be loadable afterwards, each with the old or the new content, never cut. The daemon
// halts itself at a chosen step of its saves (a switch only tests set) and is killed there:
// one kill at every step of the stop's saves, each checked, whatever the machine's load.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <optional>

#include "foundation/ez_registry.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/phone_book_records.h"
#include "tests/daemon/daemon_fixture.h"
#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

const char* const kCrashSafetyNetwork = R"(
[controller 1]
channels = 2
msn = 5551
options = internal
)";

const char* const kDataFiles[] = {"adrbook.dat", "journal.dat",  "standard.aws",
                                  "standard.cd", "voicebox.dat", "callplan.dat"};

std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const char* name : kDataFiles) {
        files[name] = testing::TempFolder::read((folder / name).string());
    }
    return files;
}

std::vector<std::string> settingsExport() {
    TEZRegistry settings;
    std::vector<std::string> lines;
    settings.ExportKey(1, "Software\\Dravenholt Software\\Korvane 2\\Settings", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class CrashSafetyTest : public ::testing::Test {
  protected:
    // Starts kvdaemon and waits until it runs; false when it did not start. With `haltAt`,
    // the daemon prints each step of the saves of its stop and halts at step `haltAt` (0:
    // at none).
    std::unique_ptr<testing::ChildProcess> start(std::optional<int> haltAt = std::nullopt) {
        auto environment = home.environment();
        if (haltAt) {
            environment.push_back("KORVANE_HALT_AT_SAVE_STEP=" + std::to_string(*haltAt));
        }
        auto child = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{std::string(KORVANE_BIN_DIR) + "/kvdaemon"}, environment);
        if (!child->started() || !child->waitForLine("kvdaemon: started", 60000)) {
            return nullptr;
        }
        return child;
    }
    DaemonHome home;
};

TEST_F(CrashSafetyTest, AKillDuringASaveLeavesEveryFileWhole) {
    isdnsim::test::SimProcess sim(kCrashSafetyNetwork);
    // Tables large enough that their save takes a while.
    std::filesystem::create_directories(home.dataFolder());
    TJISDNCallLogTable journal;
    for (int i = 0; i < 20000; ++i) {
        auto& call = static_cast<TJISDNCallLogData&>(*journal.Append());
        call.Text1 = "Anrufer " + std::to_string(i);
        journal.PostCurrent();
    }
    journal.SaveToFile((home.dataFolder() / "journal.dat").string());
    TJTelefonbuchTable book;
    for (int i = 0; i < 2000; ++i) {
        auto& entry = static_cast<TJTelefonbuchData&>(*book.Append());
        entry.SetName("Eintrag " + std::to_string(i));
        entry.SetNumber("030 " + std::to_string(100000 + i));
        book.PostCurrent();
    }
    book.SaveToFile((home.dataFolder() / "adrbook.dat").string());

    // One clean run gives the content every later save writes.
    {
        auto child = start();
        ASSERT_TRUE(child);
        ::kill(child->pid(), SIGTERM);
        ASSERT_EQ(::korvane::testing::endsWithin(*child, "the end of child"), 0);
    }
    const auto files = snapshot(home.dataFolder());
    const auto settings = settingsExport();
    ASSERT_GT(files.at("journal.dat").size(), 100000u);

    // A stop that lists the steps of its saves: every data file goes through a save that
    // cannot cut it (written beside, then renamed over the old file). The settings did not
    // change, so they are not written again.
    std::vector<std::string> steps;
    {
        auto child = start(0);
        ASSERT_TRUE(child);
        ::kill(child->pid(), SIGTERM);
        while (auto line = child->waitForLine("kvdaemon: save step", 60000)) {
            steps.push_back(*line);
        }
        ASSERT_EQ(::korvane::testing::endsWithin(*child, "the end of child"), 0);
    }
    for (const std::string name : kDataFiles) {
        const std::string renamed = "renamed \"";
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(),
                                [&](const std::string& line) {
                                    return line.find(renamed) != std::string::npos &&
                                           line.ends_with("/" + name + "\"");
                                }))
            << name << " is not saved by a rename; the steps:\n"
            << ::testing::PrintToString(steps);
    }
    ASSERT_EQ(snapshot(home.dataFolder()), files);

    for (int halt = 1; halt <= static_cast<int>(steps.size()); ++halt) {
        auto child = start(halt);
        ASSERT_TRUE(child) << "start " << halt;
        ::kill(child->pid(), SIGTERM);
        ASSERT_TRUE(child->waitForLine("kvdaemon: halted at save step", 60000))
            << "the daemon did not halt at " << steps[halt - 1];
        ::kill(child->pid(), SIGKILL);
        ::korvane::testing::endsWithin(*child, "the end of child");
        const std::string moment = "killed at " + steps[halt - 1];
        EXPECT_EQ(snapshot(home.dataFolder()), files) << moment;
        TJISDNCallLogTable journalRead;
        journalRead.LoadFromFile((home.dataFolder() / "journal.dat").string());
        EXPECT_EQ(journalRead.RecordCount(), 20000u) << moment;
        EXPECT_FALSE(journalRead.LastLoadIssue()) << moment;
        EXPECT_EQ(settingsExport(), settings) << moment;
    }
}

}  // namespace
}  // namespace korvane::test
