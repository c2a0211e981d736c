// kvdaemon --commands when its settings folder stops taking writes during a call: read-only
// (a bind mount remounted read-only) or its disk full (a small tmpfs filled up), each in the
// telephone's own mount namespace. "machine on" and "record LINE on" switch at once and are
// answered "ok"; each says, in the telephone's language, that the switch was not saved and
// what to do; the call goes on, on the line and in the network. Once the folder takes writes
// again, the stop saves everything and says so.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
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

namespace fs = std::filesystem;
using korvane::testing::ChildProcess;

// How the settings folder ("$1") is mounted at the start, made to refuse writes, and mended;
// each a shell command run in the telephone's mount namespace.
struct FolderFault {
    const char* mount;
    const char* fail;
    const char* mend;
    const char* remedy;  // a part of the message's advice
};

const FolderFault kReadOnly{"mount --bind \"$1\" \"$1\"", "mount -o remount,bind,ro \"$1\"",
                            "mount -o remount,bind,rw \"$1\"", "beschreibbar"};
const FolderFault kDiskFull{"mount -t tmpfs -o size=256k,mode=0700 tmpfs \"$1\"",
                            "cat /dev/zero >\"$1/filler\" 2>/dev/null; test -s \"$1/filler\"",
                            "rm -f \"$1/filler\"", "Platz auf dem Datentr"};

class KvDaemonUnwritableSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (korvane::testing::runCommand("unshare -m --propagation private true 2>&1").status !=
            0) {
            GTEST_SKIP() << "mounting a folder in a namespace of the test's own needs root and "
                            "unshare (Debian package util-linux)";
        }
    }
    fs::path settingsFolder() const { return folder.path() / "config" / "Korvane 2"; }

    void start(const FolderFault& fault) {
        fs::create_directories(settingsFolder());
        daemon = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/unshare", "-m", "--propagation", "private", "sh",
                                     "-c", std::string(fault.mount) + " && exec \"$0\" --commands",
                                     std::string(KORVANE_BIN_DIR) + "/kvdaemon",
                                     settingsFolder().string()},
            folder.environment());
        ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
    }
    // Runs a fault's command in the telephone's mount namespace.
    void inItsNamespace(const char* command) {
        const auto run = korvane::testing::runCommand(
            "nsenter -t " + std::to_string(daemon->pid()) + " -m sh -c '" + command + "' sh '" +
            settingsFolder().string() + "' 2>&1");
        ASSERT_EQ(run.status, 0) << command << ": " << run.text;
    }
    std::vector<std::string> command(const std::string& text) {
        return korvane::testing::commandReply(*daemon, text, &printed);
    }
    // The last line of a command's answer ("ok ..." or "error ..."), "" without one.
    std::string answer(const std::string& text) {
        const std::vector<std::string> reply = command(text);
        return reply.empty() ? std::string() : reply.back();
    }
    // The "lines" row of `line`, "" when there is none.
    std::string lineRow(int line) {
        const std::string start = "line " + std::to_string(line) + " ";
        for (const std::string& row : command("lines")) {
            if (row.rfind(start, 0) == 0) {
                return row;
            }
        }
        return {};
    }
    // How many lines the telephone printed that hold `text`.
    int printedCount(const std::string& text) const {
        int count = 0;
        for (const std::string& line : printed) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    std::string printedText() const {
        std::string all;
        for (const std::string& line : printed) {
            all += "  " + line + "\n";
        }
        return all;
    }

    // A call to 100, the folder made to fail, both switches, the call still up; then the
    // folder mended and the stop.
    void switchDuringACall(const FolderFault& fault) {
        ASSERT_NO_FATAL_FAILURE(start(fault));
        const std::string dialled = answer("dial 100");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(dialled, m, std::regex("ok dial 100: line (\\d+)")))
            << dialled;
        const int line = std::stoi(m[1]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (lineRow(line).find(" connected 1 ") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
        }
        ASSERT_NE(lineRow(line).find(" connected 1 "), std::string::npos) << lineRow(line);
        ASSERT_NO_FATAL_FAILURE(inItsNamespace(fault.fail));

        EXPECT_EQ(answer("machine on"), "ok machine on") << printedText();
        const std::string record = "record " + std::to_string(line) + " on";
        EXPECT_EQ(answer(record), "ok " + record) << printedText();
        EXPECT_EQ(printedCount("Der Anrufbeantworter ist jetzt eingeschaltet, das konnte aber "
                               "nicht f\xC3\xBCr den n\xC3\xA4"
                               "chsten Start gespeichert werden"),
                  1)
            << printedText();
        EXPECT_EQ(printedCount("Die Aufnahme ist jetzt eingeschaltet, das konnte aber nicht"), 1)
            << printedText();
        EXPECT_EQ(printedCount(fault.remedy), 2) << printedText();

        // The call is still up, and it is recorded: the switch took effect in memory.
        const std::string row = lineRow(line);
        EXPECT_NE(row.find(" connected 1 recording 1 "), std::string::npos) << row;
        bool active = false;
        for (const std::string& status : sim.command("status")) {
            active = active || (status.rfind("call 1 ", 0) == 0 &&
                                status.find("state=active") != std::string::npos);
        }
        EXPECT_TRUE(active) << "the network no longer has the call";

        ASSERT_NO_FATAL_FAILURE(inItsNamespace(fault.mend));
        daemon->signal(SIGTERM);
        EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped; data and settings saved", 30000))
            << printedText();
        EXPECT_EQ(korvane::testing::endsWithin(*daemon, "the end of kvdaemon"), 0);
    }

    isdnsim::test::SimProcess sim{isdnsim::test::echoNetwork()};
    korvane::testing::UserFolders folder{sim.folder()};
    std::unique_ptr<ChildProcess> daemon;
    std::vector<std::string> printed;
};

TEST_F(KvDaemonUnwritableSettingsTest, AReadOnlyFolderKeepsTheCallAndTheStopSavesTheSwitches) {
    switchDuringACall(kReadOnly);
    // The folder is the user's own (only the namespace's view was read-only): the stop kept
    // both switches for the next start.
    const std::string key = "'Software\\Dravenholt Software\\Korvane 2\\Settings'";
    std::string environment;
    for (const std::string& entry : folder.environment()) {
        environment += "'" + entry + "' ";
    }
    for (const char* name : {"StartupVoiceboxOn", "StartupTapeOn"}) {
        const auto read =
            korvane::testing::runCommand("env " + environment + "'" + KORVANE_BIN_DIR +
                                         "/kvreg' get " + key + " " + name + " 2>&1");
        EXPECT_EQ(read.status, 0) << read.text;
        // True is stored as -1.
        EXPECT_NE(read.text.find("4294967295"), std::string::npos) << name << ": " << read.text;
    }
}

TEST_F(KvDaemonUnwritableSettingsTest, AFullDiskKeepsTheCallAndTheStopSavesOnceThereIsRoom) {
    switchDuringACall(kDiskFull);
}

}  // namespace
