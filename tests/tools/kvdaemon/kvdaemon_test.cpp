// kvdaemon end to end: it starts against the simulator, prints the messages of an incoming
// call decoded, ends on SIGINT with its files saved, a second start with -~multi runs beside
// it and ends itself with -X, and a wrong switch names itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/kvdaemon_run.h"
#include "tests/tools/isdnsim/door_network.h"
#include "tests/tools/isdnsim/sim_process.h"
#include "tests/tools/kvdaemon/user_folders.h"

namespace {

using korvane::testing::ChildProcess;

const std::string kNetwork = isdnsim::test::doorNetwork();

class KvDaemonTest : public ::testing::Test {
  protected:
    std::vector<std::string> environment() const { return folder.environment(); }
    std::unique_ptr<ChildProcess> start(std::vector<std::string> switches = {}) {
        switches.insert(switches.begin(), std::string(KORVANE_BIN_DIR) + "/kvdaemon");
        return std::make_unique<ChildProcess>(switches, environment());
    }

    isdnsim::test::SimProcess sim{kNetwork};
    korvane::testing::UserFolders folder{sim.folder()};
};

TEST_F(KvDaemonTest, PrintsTheMessagesOfACallAndStopsOnSigint) {
    auto daemon = start();
    ASSERT_TRUE(daemon->started());
    ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
    sim.ok("call door");
    // The line's texts come with the end of each group of line-data changes.
    bool sawCall = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string seen;
    while (!sawCall && std::chrono::steady_clock::now() < deadline) {
        const auto line = daemon->readLine(1000);
        if (line) {
            seen += *line + "\n";
            sawCall = line->find("WM_DAEMON_LINEDATA line ") != std::string::npos &&
                      line->find(" end [IN] number \"") != std::string::npos &&
                      line->find("5550100") != std::string::npos;
        }
    }
    EXPECT_TRUE(sawCall) << seen;
    ::kill(daemon->pid(), SIGINT);
    EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped; data and settings saved", 30000));
    EXPECT_EQ(daemon->wait(), 0);
    for (const char* name : {"adrbook.dat", "journal.dat", "voicebox.dat", "callplan.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "data" / "Korvane 2" / name)) << name;
    }
}

TEST_F(KvDaemonTest, AForcedSecondStartRunsBesideTheFirstAndEndsOnItsOwnCommand) {
    auto first = start();
    ASSERT_TRUE(first->waitForLine("kvdaemon: started (0)", 30000));
    auto second = start({"-~multi", "-X"});
    ASSERT_TRUE(second->waitForLine("kvdaemon: started (0)", 30000));
    EXPECT_TRUE(second->waitForLine("kvdaemon: stopped", 30000));
    EXPECT_EQ(second->wait(), 0);
    // The first heard nothing of it.
    ::kill(first->pid(), SIGTERM);
    EXPECT_TRUE(first->waitForLine("kvdaemon: stopped", 30000));
    for (const auto& line : first->seen()) {
        EXPECT_EQ(line.find("WM_DAEMON_REQUESTTERMINATE"), std::string::npos) << line;
    }
    EXPECT_EQ(first->wait(), 0);
}

TEST_F(KvDaemonTest, AWrongSwitchIsNamed) {
    const auto wrong = korvane::testing::runKvdaemon(environment(), "--tarce");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.text.find("--tarce"), std::string::npos) << wrong.text;
}

}  // namespace
