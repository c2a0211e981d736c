// kvdaemon --commands: the telephone window's call buttons from standard input, against the
// simulator. Each command is carried out on the daemon's thread and answered; "lines" shows
// the state the network brought each line to, so that a driver waits on it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/support/run_command.h"
#include "tests/tools/isdnsim/sim_process.h"
#include "tests/tools/kvdaemon/command_reply.h"
#include "tests/tools/kvdaemon/user_folders.h"

namespace {

using korvane::testing::ChildProcess;

// The line that the tests here share. Parties 100 and 101 answer by themselves, so a dialled line
// reaches the connected state without further help. The door rings when a test sends "call door"
// to the simulator, and its "from" number is the remote number the tests then look for.
const char* const kCommandsNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold tp ect 3pty

[party 100]
script = alert; answer; echo
[party 101]
script = alert; answer; echo

[caller door]
from = 5550100
to = 5551
script = wait 100000
)";

// One line of "lines": its state number, direction and remote number.
struct LineView {
    // -1 cannot come from a parsed line, as the pattern takes digits without a sign. So lines()[n]
    // for a line that was not listed gives a view that does not pass as free (0).
    int state = -1;
    std::string direction;
    std::string remote;
    bool recording = false;
};

// GoogleTest builds this fixture anew for each test, so every test has its own simulator, user
// folders and daemon, and calls or settings of one test do not reach the next. All commands go
// through command(), which also collects the other lines in `printed` for printedLine().
class KvDaemonCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two calls at once, as the simulated line has two B channels.
        const auto set = korvane::testing::runCommand(
            "env " + environmentText() + " '" + KORVANE_BIN_DIR +
            "/kvreg' set 'Software\\Dravenholt Software\\Korvane 2\\Settings' CapiMaxCon "
            "dword 2 2>&1");
        ASSERT_EQ(set.status, 0) << set.text;
        daemon = std::make_unique<ChildProcess>(
            std::vector<std::string>{std::string(KORVANE_BIN_DIR) + "/kvdaemon", "--commands"},
            folder.environment());
        ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
    }
    // GoogleTest calls this also after a failed SetUp, where `daemon` is still null if the setting
    // could not be written.
    void TearDown() override {
        if (daemon) {
            daemon->signal(SIGTERM);
            daemon->waitForLine("kvdaemon: stopped", 30000);
            ::korvane::testing::endsWithin(*daemon, "the end of daemon");
        }
    }
    // The environment for a shell command line, each entry in single quotes so that blanks in a
    // path do not split it: A=b c becomes 'A=b c'. An entry must not hold a single quote itself.
    std::string environmentText() const {
        std::string text;
        for (const auto& entry : folder.environment()) {
            text += "'" + entry + "' ";
        }
        return text;
    }

    // The reply lines of one command (without "kvdaemon: "); the last begins ok or error.
    std::vector<std::string> command(const std::string& text) {
        return korvane::testing::commandReply(*daemon, text, &printed);
    }
    // Judges the last reply line, as lines of output may come before it. rfind with position 0 can
    // match at the very start only, so it is a prefix test.
    bool ok(const std::string& text) { return command(text).back().rfind("ok ", 0) == 0; }
    // Whether the telephone printed a line holding `text`, now or within 30 seconds.
    bool printedLine(const std::string& text) {
        const auto holds = [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        };
        // Lines that command() passed over are already taken from the daemon's output and would
        // not be read again, so they are searched first. A hit stays in `printed` and would
        // satisfy a later search for the same text; lines read in the loop below are not added to
        // it.
        if (std::any_of(printed.begin(), printed.end(), holds)) {
            return true;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = daemon->readLine(1000);
            if (line && holds(*line)) {
                return true;
            }
        }
        return false;
    }

    // The daemon's lines by number, from a fresh "lines" command at each call. Replies that do not
    // fit the pattern are left out, as the closing "ok lines" is; a line whose format changed
    // would therefore look missing.
    std::map<int, LineView> lines() {
        static const std::regex shape(
            R"(line (\d+) state (\d+) ".*" (in|out|-) own \S+ remote (\S+) connected \d )"
            R"(recording (\d) machine \d)");
        std::map<int, LineView> out;
        for (const std::string& line : command("lines")) {
            std::smatch m;
            if (std::regex_match(line, m, shape)) {
                out[std::stoi(m[1])] = {std::stoi(m[2]), m[3], m[4], m[5] == "1"};
            }
        }
        return out;
    }
    // Waits until the lines satisfy `condition` (the daemon's answers, not a time).
    bool waitLines(const std::function<bool(const std::map<int, LineView>&)>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // No sleep is needed, as each round waits for the daemon's answer. The condition sees
        // single snapshots, so a state that comes and goes between two of them is missed.
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition(lines())) {
                return true;
            }
        }
        return false;
    }
    // The line whose call has this remote number, 0 when none.
    int lineWith(const std::string& remote) {
        // The map is in ascending order, so the lowest matching line wins. A line in state 0 is
        // passed over even if it shows the number.
        for (const auto& [number, view] : lines()) {
            if (view.state != 0 && view.remote == remote) {
                return number;
            }
        }
        return 0;
    }
    // Waits for a state; a line that is not listed counts as not there yet. The tests use 0 for
    // free, 5 for connected, 14 for held and 22 for a line in a conference.
    bool lineInState(int line, int state) {
        return waitLines([&](const auto& all) {
            const auto it = all.find(line);
            return it != all.end() && it->second.state == state;
        });
    }
    int dialled(const std::string& number) {
        const std::vector<std::string> reply = command("dial " + number);
        std::smatch m;
        static const std::regex shape(R"(ok dial \S+: line (\d+))");
        if (reply.empty() || !std::regex_match(reply.back(), m, shape)) {
            ADD_FAILURE() << (reply.empty() ? "" : reply.back());
            return 0;
        }
        return std::stoi(m[1]);
    }

    // The order of these members matters: `folder` is built from the simulator's folder, and on
    // destruction the daemon goes before the folders and the simulator it uses.
    isdnsim::test::SimProcess sim{kCommandsNetwork, true};
    korvane::testing::UserFolders folder{sim.folder()};
    std::unique_ptr<ChildProcess> daemon;
    // The telephone's other lines, passed over while waiting for answers.
    std::vector<std::string> printed;
};

TEST_F(KvDaemonCommandsTest, ACallIsDialledHeldRetrievedRecordedAndHungUp) {
    const int line = dialled("100");
    ASSERT_NE(line, 0);
    ASSERT_TRUE(lineInState(line, 5)) << "connected";
    EXPECT_EQ(lines()[line].direction, "out");
    ASSERT_TRUE(ok("hold " + std::to_string(line)));
    EXPECT_TRUE(lineInState(line, 14)) << "held";
    ASSERT_TRUE(ok("retrieve " + std::to_string(line)));
    EXPECT_TRUE(lineInState(line, 5)) << "retrieved";
    ASSERT_TRUE(ok("record " + std::to_string(line) + " on"));
    // Read once without waiting: the recording flag is expected to be set by the time "record" is
    // answered, unlike the states above, which are waited for.
    EXPECT_TRUE(lines()[line].recording);
    ASSERT_TRUE(ok("record " + std::to_string(line) + " off"));
    EXPECT_FALSE(lines()[line].recording);
    ASSERT_TRUE(ok("hangup " + std::to_string(line)));
    EXPECT_TRUE(lineInState(line, 0)) << "hung up";
}

TEST_F(KvDaemonCommandsTest, ACallIsParkedInTheNetworkAndTakenBack) {
    const int line = dialled("100");
    ASSERT_TRUE(lineInState(line, 5));
    ASSERT_TRUE(ok("park " + std::to_string(line) + " 7"));
    // The line has to be free before the call can be taken back on it; the 7 given here is what
    // "unpark" must name again.
    EXPECT_TRUE(lineInState(line, 0)) << "parked: the line is free";
    ASSERT_TRUE(ok("unpark " + std::to_string(line) + " 7"));
    EXPECT_TRUE(lineInState(line, 5)) << "the parked call is back";
}

TEST_F(KvDaemonCommandsTest, AnIncomingCallIsAcceptedOrRejected) {
    sim.ok("call door");
    // The snapshot handed to the condition is ignored, as lineWith() asks for its own.
    ASSERT_TRUE(waitLines([&](const auto&) { return lineWith("5550100") != 0; }));
    const int line = lineWith("5550100");
    EXPECT_EQ(lines()[line].direction, "in");
    ASSERT_TRUE(ok("accept " + std::to_string(line)));
    EXPECT_TRUE(lineInState(line, 5));
    ASSERT_TRUE(ok("hangup " + std::to_string(line)));
    // Without this wait, lineWith() below could still find the first call, which has the same
    // remote number, and the test would reject the wrong one.
    ASSERT_TRUE(lineInState(line, 0));

    sim.ok("call door");
    ASSERT_TRUE(waitLines([&](const auto&) { return lineWith("5550100") != 0; }));
    ASSERT_TRUE(ok("reject " + std::to_string(lineWith("5550100"))));
    // The rejection is checked at the simulator, not in the daemon's own view of its lines.
    sim.ok("wait 2 state=cleared");
}

TEST_F(KvDaemonCommandsTest, TwoCallsAreToggledJoinedInAConferenceAndTransferred) {
    const int first = dialled("100");
    ASSERT_TRUE(lineInState(first, 5));
    ASSERT_TRUE(ok("hold " + std::to_string(first)));
    // The first call must be on hold before the second is dialled, so that the toggle starts from
    // one held and one connected call.
    ASSERT_TRUE(lineInState(first, 14));
    const int second = dialled("101");
    ASSERT_NE(second, first);
    ASSERT_TRUE(lineInState(second, 5));
    const std::string pair = std::to_string(first) + " " + std::to_string(second);

    ASSERT_TRUE(ok("toggle " + pair));
    EXPECT_TRUE(lineInState(first, 5));
    EXPECT_TRUE(lineInState(second, 14));
    ASSERT_TRUE(ok("conference " + pair));
    EXPECT_TRUE(lineInState(first, 22));
    EXPECT_TRUE(lineInState(second, 22));
    ASSERT_TRUE(ok("endconference " + std::to_string(first)));
    // Either call may be the one left on hold: 5 + 14 and 14 + 5 both give 19, while two lines
    // still in the conference give 44.
    EXPECT_TRUE(waitLines(
        [&](const auto& all) { return all.at(first).state + all.at(second).state == 5 + 14; }));
    ASSERT_TRUE(ok("transfer " + pair));
    EXPECT_TRUE(lineInState(first, 0));
    EXPECT_TRUE(lineInState(second, 0));
}

// "LINE is a call line, 1 the first": the lines are numbered so in what "lines" and "dial"
// answer and in what every command takes; a number that names no call line is refused.
TEST_F(KvDaemonCommandsTest, TheCallLinesAreNumberedFromOneInEveryCommandAndAnswer) {
    std::vector<int> numbers;
    for (const auto& [number, view] : lines()) {
        numbers.push_back(number);
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
    EXPECT_EQ(dialled("100"), 1);
    ASSERT_TRUE(lineInState(1, 5)) << "connected";
    ASSERT_TRUE(ok("dtmf 1 42"));
    // waitLines() serves only as the repeating loop here; what is checked is the simulator's
    // status, which shows the digits that arrived.
    EXPECT_TRUE(waitLines([&](const auto&) {
        for (const std::string& line : sim.command("status")) {
            if (line.find("digits=42") != std::string::npos) {
                return true;
            }
        }
        return false;
    })) << "the network heard no digits";
    EXPECT_EQ(command("dial 101 2").back(), "ok dial 101 2: line 2");
    ASSERT_TRUE(lineInState(2, 5)) << "the second call connected";
    // The number in the expected message is the last character of the command, so each entry must
    // end in its wrong number, of one digit: "toggle 1 3" has a valid 1 and is refused for the 3.
    for (const char* wrong : {"hangup 3", "hangup 0", "toggle 1 3"}) {
        EXPECT_EQ(command(wrong).back(),
                  std::string("error ") + wrong + ": there is no call line " +
                      wrong[std::strlen(wrong) - 1] + " (the call lines are 1 to 2)");
    }
    ASSERT_TRUE(ok("hangup 1"));
    EXPECT_TRUE(lineInState(1, 0)) << "hung up";
    ASSERT_TRUE(ok("hangup 2"));
    EXPECT_TRUE(lineInState(2, 0)) << "hung up";
}

TEST_F(KvDaemonCommandsTest, TheAnsweringMachineIsSwitched) {
    ASSERT_TRUE(ok("machine on"));
    EXPECT_TRUE(printedLine("WM_DAEMON_SCRIPTSTATE wParam 0 lParam 1"));
    // Drops what was printed so far, so that an earlier line with lParam 0 cannot pass for the
    // effect of "machine off".
    printed.clear();
    ASSERT_TRUE(ok("machine off"));
    EXPECT_TRUE(printedLine("WM_DAEMON_SCRIPTSTATE wParam 0 lParam 0"));
}

TEST_F(KvDaemonCommandsTest, WhatTheTelephoneRefusesOrDoesNotKnowIsAnsweredAsAnError) {
    EXPECT_EQ(command("hold 2").back().rfind("error hold 2: the engine refused it", 0), 0u)
        << "nothing to hold";
    EXPECT_EQ(command("fly 1").back(),
              "error fly 1: unknown command or wrong arguments (try help)");
    EXPECT_EQ(command("accept").back(),
              "error accept: unknown command or wrong arguments (try help)");
    const std::vector<std::string> help = command("help");
    EXPECT_EQ(help.back(), "ok help");
    EXPECT_GT(help.size(), 10u);
}

// A number longer than the network takes is refused with the reason, not cut and dialled;
// the telephone says so on its console too.
TEST_F(KvDaemonCommandsTest, ANumberLongerThanTheNetworkTakesIsRefusedNotCut) {
    const std::string number = "01234567890123456789012345678901234567890123456789";
    const std::string reply = command("dial " + number).back();
    EXPECT_EQ(reply.rfind("error dial " + number + ": the engine refused it (error 110: ", 0), 0u)
        << reply;
    // The answer repeats the command, so the number is in it once anyway. The first and last
    // places found differ only if it occurs again, in the reason.
    EXPECT_NE(reply.find(number), reply.rfind(number)) << "the reason names the number: " << reply;
    EXPECT_TRUE(printedLine("WM_DAEMON_ERROR [CAPI] "));
    for (const auto& [line, view] : lines()) {
        EXPECT_EQ(view.state, 0) << "line " << line;
    }
    // Nothing may have reached the network either: the simulator's status must list no call.
    for (const std::string& line : sim.command("status")) {
        EXPECT_NE(line.rfind("call ", 0), 0u) << line;
    }
}

TEST_F(KvDaemonCommandsTest, TheEndOfTheCommandsLeavesTheTelephoneRunning) {
    // From here on command() cannot be used, so the incoming call is looked for in what the
    // telephone prints by itself.
    daemon->closeInput();
    sim.ok("call door");
    // The telephone still takes the call and announces it.
    EXPECT_TRUE(printedLine("5550100"));
}

}  // namespace
