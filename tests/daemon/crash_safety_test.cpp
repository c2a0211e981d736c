// kvdaemon killed with SIGKILL while it stops and saves: every data file and the settings
// must be loadable afterwards, each with the old or the new content, never cut. Up to fifty
// kills at spread moments after the stop request, each checked.
#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <thread>

#include "foundation/ez_registry.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/phone_book_records.h"
#include "tests/daemon/daemon_fixture.h"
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
    // Starts kvdaemon and waits until it runs; false when it did not start.
    std::unique_ptr<testing::ChildProcess> start() {
        auto child = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{std::string(KORVANE_BIN_DIR) + "/kvdaemon"},
            home.environment());
        if (!child->started() || !child->waitForLine("kvdaemon: started", 30000)) {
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
        ASSERT_EQ(child->wait(), 0);
    }
    const auto files = snapshot(home.dataFolder());
    const auto settings = settingsExport();
    ASSERT_GT(files.at("journal.dat").size(), 100000u);

    std::mt19937 spread(24);  // fixed: the same moments on every run
    std::uniform_int_distribution<int> delayMs(0, 250);
    // Each round starts a daemon; on a busy machine a start takes seconds. The rounds stop
    // after two minutes (at least ten are made): the verdict does not depend on the load,
    // only how many moments are tried, and a slow machine's saves are longer targets.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int kill = 1; kill <= 50 && (kill <= 10 || std::chrono::steady_clock::now() < deadline);
         ++kill) {
        auto child = start();
        ASSERT_TRUE(child) << "start " << kill;
        ::kill(child->pid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(spread)));
        ::kill(child->pid(), SIGKILL);
        child->wait();
        EXPECT_EQ(snapshot(home.dataFolder()), files) << "after kill " << kill;
        for (const char* name : kDataFiles) {
            TJISDNCallLogTable anyTable;
            if (std::string(name) == "journal.dat") {
                anyTable.LoadFromFile((home.dataFolder() / name).string());
                EXPECT_EQ(anyTable.RecordCount(), 20000u) << "after kill " << kill;
                EXPECT_FALSE(anyTable.LastLoadIssue()) << "after kill " << kill;
            }
        }
        EXPECT_EQ(settingsExport(), settings) << "after kill " << kill;
    }
}

}  // namespace
}  // namespace korvane::test
