// Two telephones on one data folder (the second started with -~multi), each a real kvdaemon
// against the simulator: every call either of them journals is in "journal.dat" when both
// have stopped. Once, each append of one telephone turned the other's next entry into a save
// of its own list over the file, and each stop saved its own list whole: of 20 calls, 10 were
// left, and nothing said so.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/support/run_command.h"
#include "tests/tools/isdnsim/door_network.h"
#include "tests/tools/isdnsim/sim_process.h"
#include "tests/tools/kvdaemon/command_reply.h"
#include "tests/tools/kvdaemon/user_folders.h"

namespace {

using korvane::testing::ChildProcess;

// One telephone driven through --commands.
class Telephone {
  public:
    Telephone(const std::vector<std::string>& environment, const std::string& extra) {
        std::vector<std::string> args = {std::string(KORVANE_BIN_DIR) + "/kvdaemon"};
        if (!extra.empty()) {
            args.push_back(extra);
        }
        args.push_back("--commands");
        process_ = std::make_unique<ChildProcess>(args, environment);
    }

    bool started() { return lineWith("kvdaemon: started (0)"); }

    // The reply lines of one command (without "kvdaemon: "); the last begins ok or error.
    std::vector<std::string> command(const std::string& text) {
        return korvane::testing::commandReply(*process_, text);
    }

    // The state of a line as "lines" shows it, -1 when it is not listed.
    int lineState(int line) {
        static const std::regex shape(R"(line (\d+) state (\d+) .*)");
        for (const std::string& text : command("lines")) {
            std::smatch m;
            if (std::regex_match(text, m, shape) && std::stoi(m[1]) == line) {
                return std::stoi(m[2]);
            }
        }
        return -1;
    }
    bool waitForState(int line, int state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (lineState(line) == state) {
                return true;
            }
        }
        return false;
    }

    // Dials 100, waits for the echo to answer, hangs up and waits for the line to be free.
    void call() {
        const std::vector<std::string> reply = command("dial 100");
        static const std::regex dialled(R"(ok dial 100: line (\d+))");
        std::smatch m;
        ASSERT_FALSE(reply.empty());
        ASSERT_TRUE(std::regex_match(reply.back(), m, dialled)) << reply.back();
        const int line = std::stoi(m[1]);
        ASSERT_TRUE(waitForState(line, 5)) << "connected";
        ASSERT_EQ(command("hangup " + std::to_string(line)).back().rfind("ok ", 0), 0u);
        ASSERT_TRUE(waitForState(line, 0)) << "hung up";
    }

    // SIGTERM, and the stop's last line.
    std::string stop() {
        process_->signal(SIGTERM);
        std::string stopped;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (stopped.empty() && std::chrono::steady_clock::now() < deadline) {
            const auto line = process_->readLine(1000);
            if (line && line->rfind("kvdaemon: stopped", 0) == 0) {
                stopped = *line;
            }
        }
        status_ = ::korvane::testing::endsWithin(*process_, "the end of the telephone");
        return stopped;
    }
    int status() const { return status_; }

  private:
    bool lineWith(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = process_->readLine(1000);
            if (line && line->find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<ChildProcess> process_;
    int status_ = -1;
};

// The number of entries kvdb finds in a journal file; 0 when it finds none or refuses it.
std::size_t recordsIn(const std::filesystem::path& journal) {
    const auto dump = korvane::testing::runCommand(
        "'" + std::string(KORVANE_BIN_DIR) + "/kvdb' dump journal '" + journal.string() + "' 2>&1");
    static const std::regex count(R"(# [^\n]*, (\d+) records\n[^]*)");
    std::smatch m;
    EXPECT_TRUE(dump.status == 0 && std::regex_match(dump.text, m, count))
        << dump.text.substr(0, 400);
    return m.empty() ? 0 : std::stoul(m[1]);
}

TEST(TwoTelephones, OnOneDataFolderNeitherLosesTheOthersCalls) {
    isdnsim::test::SimProcess sim{isdnsim::test::echoNetwork(), true};
    korvane::testing::UserFolders folder{sim.folder()};
    const std::filesystem::path journal = folder.path() / "data" / "Korvane 2" / "journal.dat";
    Telephone first(folder.environment(), "");
    ASSERT_TRUE(first.started());
    Telephone second(folder.environment(), "-~multi");
    ASSERT_TRUE(second.started());
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ASSERT_NO_FATAL_FAILURE(first.call());
        ASSERT_NO_FATAL_FAILURE(second.call());
    }
    // Each call is on the disk when it has ended, the other telephone's calls with it.
    EXPECT_EQ(recordsIn(journal), 20u);
    EXPECT_EQ(first.stop(), "kvdaemon: stopped; data and settings saved");
    EXPECT_EQ(second.stop(), "kvdaemon: stopped; data and settings saved");
    EXPECT_EQ(first.status(), 0);
    EXPECT_EQ(second.status(), 0);
    EXPECT_EQ(recordsIn(journal), 20u);
}

}  // namespace
