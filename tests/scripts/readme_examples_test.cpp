// The README's examples test (readme_examples.sh) ends itself within its own time limit, so
// that its cleanup runs: CTest's limit would kill it without, and the simulator, which runs in
// a session of its own, would stay. Every process of a run carries the run's TMPDIR, a folder
// of this test's own, so that its programs are told apart from any other's.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

using korvane::testing::runCommand;
using korvane::testing::TempFolder;

const std::string kReadmeSourceRoot = KORVANE_TEST_DATA "/..";

// The processes whose environment holds `entry`, each as "pid: command line".
std::vector<std::string> processesWithEntry(const std::string& entry) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream environment(process.path() / "environ", std::ios::binary);
        const std::string entries((std::istreambuf_iterator<char>(environment)), {});
        if (entries.find(std::string(1, '\0') + entry + '\0') == std::string::npos &&
            !entries.starts_with(entry + '\0')) {
            continue;
        }
        std::ifstream commandLine(process.path() / "cmdline", std::ios::binary);
        std::string words((std::istreambuf_iterator<char>(commandLine)), {});
        std::replace(words.begin(), words.end(), '\0', ' ');
        found.push_back(pid + ": " + words);
    }
    return found;
}

std::string oneALine(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& text : texts) {
        all += text + "\n";
    }
    return all;
}

TEST(ReadmeExamples, ARunOverItsTimeEndsItselfAndLeavesNoProgramRunning) {
    TempFolder folder;
    const std::string tmp = "TMPDIR=" + folder.path().string();
    const auto run = runCommand("cd '" + kReadmeSourceRoot + "' && " + tmp +
                                " KORVANE_SIM_NO_BUILD=1 KORVANE_README_TIME_LIMIT=4 "
                                "tests/support/private_home.sh tests/scripts/readme_examples.sh '" +
                                KORVANE_BIN_DIR + "' </dev/null 2>&1");
    EXPECT_NE(run.status, 0) << run.text;
    EXPECT_NE(run.text.find("the blocks did not run within 4 s"), std::string::npos) << run.text;
    // What the cleanup stopped ends within moments (a telephone saves its files first).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::string> left = processesWithEntry(tmp);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        ::poll(nullptr, 0, 100);
        left = processesWithEntry(tmp);
    }
    EXPECT_TRUE(left.empty()) << "still running:\n" << oneALine(left) << run.text;
}

}  // namespace
