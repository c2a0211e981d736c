// kvdaemon end to end: it starts against the simulator, prints the messages of an incoming
// call decoded, ends on SIGINT with its files saved, a second start with -~multi runs beside
// it and ends itself with -X, with -D the engine's trace is printed and written once, a
// wrong switch names itself, and a remote-control port that another user holds is said at the
// start.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/support/kvdaemon_run.h"
#include "tests/support/udp_port_of_another_user.h"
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
    EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);
    for (const char* name : {"adrbook.dat", "journal.dat", "voicebox.dat", "callplan.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "data" / "Korvane 2" / name)) << name;
    }
}

// The one-second ticks would bury the lines that matter: they are printed only with --ticks.
// A connected call's time shows that seconds have passed.
TEST_F(KvDaemonTest, TheTicksArePrintedOnlyWhenAskedFor) {
    for (const bool ticks : {false, true}) {
        SCOPED_TRACE(ticks ? "--ticks" : "no --ticks");
        auto daemon = ticks ? start({"--ticks"}) : start();
        ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
        const std::string id = sim.ok("call door").substr(8);
        std::vector<std::string> environment = this->environment();
        bool answered = false;
        for (int attempt = 0; attempt < 300 && !answered; ++attempt) {
            // Answered once it rings.
            answered = korvane::testing::runKvdaemon(environment, "-A").status == 0 &&
                       sim.command("wait " + id + " state=active 100").back().rfind("ok", 0) == 0;
        }
        ASSERT_TRUE(answered);
        std::string seen;
        bool twoSeconds = false;
        bool tick = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(twoSeconds && (tick || !ticks)) && std::chrono::steady_clock::now() < deadline) {
            if (const auto line = daemon->readLine(1000)) {
                seen += *line + "\n";
                twoSeconds = twoSeconds || line->find(" time \"0:00:02\"") != std::string::npos;
                tick = tick || line->find(" WM_DAEMON_TICK uptime ") != std::string::npos;
            }
        }
        EXPECT_TRUE(twoSeconds) << seen;
        EXPECT_EQ(tick, ticks) << seen;
        daemon->signal(SIGTERM);
        EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped", 30000));
        EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);
    }
}

TEST_F(KvDaemonTest, AForcedSecondStartRunsBesideTheFirstAndEndsOnItsOwnCommand) {
    auto first = start();
    ASSERT_TRUE(first->waitForLine("kvdaemon: started (0)", 30000));
    auto second = start({"-~multi", "-X"});
    ASSERT_TRUE(second->waitForLine("kvdaemon: started (0)", 30000));
    EXPECT_TRUE(second->waitForLine("kvdaemon: stopped", 30000));
    EXPECT_EQ(::korvane::testing::endsWithin(*second, "the end of second"), 0);
    // The first heard nothing of it.
    ::kill(first->pid(), SIGTERM);
    EXPECT_TRUE(first->waitForLine("kvdaemon: stopped", 30000));
    for (const auto& line : first->seen()) {
        EXPECT_EQ(line.find("WM_DAEMON_REQUESTTERMINATE"), std::string::npos) << line;
    }
    EXPECT_EQ(::korvane::testing::endsWithin(*first, "the end of first"), 0);
}

// True once the child `pid` has stopped (SIGSTOP), within 30 seconds.
bool stopped(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG | WUNTRACED) == pid && WIFSTOPPED(status)) {
            return true;
        }
        ::poll(nullptr, 0, 20);
    }
    return false;
}

// "kvdaemon -X" returns once the running telephone has ended, not while it still stops: what
// the user starts next (kvlinkd, a new telephone) finds the mailslot, the provider window and
// the single-instance channel free. The telephone halts itself in its stop, at its first save,
// until the test lets it go on.
TEST_F(KvDaemonTest, TheXSwitchReturnsOnceTheRunningTelephoneHasEnded) {
    auto environment = this->environment();
    environment.push_back("KORVANE_HALT_AT_SAVE_STEP=1");
    ChildProcess daemon({std::string(KORVANE_BIN_DIR) + "/kvdaemon"}, environment);
    ASSERT_TRUE(daemon.waitForLine("kvdaemon: started (0)", 30000));
    auto end = start({"-X"});
    ASSERT_TRUE(daemon.waitForLine("kvdaemon: halted at save step 1", 30000));
    ASSERT_TRUE(end->waitForLine("kvdaemon: another Korvane telephone runs", 30000));
    EXPECT_TRUE(end->waitForLine("kvdaemon: waiting for the running telephone (process " +
                                     std::to_string(daemon.pid()) + ") to end",
                                 30000))
        << "-X returned while the telephone still stopped";
    // Let go on once it has stopped itself (a SIGCONT before that would be lost).
    EXPECT_TRUE(stopped(daemon.pid()));
    daemon.signal(SIGCONT);
    EXPECT_TRUE(end->waitForLine("kvdaemon: the running telephone has ended", 30000));
    EXPECT_EQ(::korvane::testing::endsWithin(*end, "the end of end"), 0);
    // Ended before -X returned.
    EXPECT_EQ(daemon.waitAtMost(0), std::optional<int>(0));
    EXPECT_TRUE(daemon.waitForLine("kvdaemon: stopped; data and settings saved", 30000));
}

// Reads the telephone's lines until one holds `text` (the lines begin with the time).
std::optional<std::string> lineWith(ChildProcess& daemon, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = daemon.readLine(1000);
        if (line && line->find(text) != std::string::npos) {
            return line;
        }
    }
    return std::nullopt;
}

TEST_F(KvDaemonTest, TheForwardingSwitchesForwardInTheNetworkAndReportItsAnswer) {
    const auto forwardings = [&] {
        std::vector<std::string> out;
        for (const auto& line : sim.command("status")) {
            if (line.rfind("forwarding ", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    };
    // Calls to the own number 5552 go to 100 from now on.
    auto daemon = start({"-CFA:5552;100"});
    ASSERT_TRUE(daemon->started());
    const auto activated = lineWith(*daemon, "WM_DAEMON_CFACTIVATERESULT");
    ASSERT_TRUE(activated) << "no answer to the activation";
    EXPECT_NE(activated->find("info 0x0000 \"ReturnResult\""), std::string::npos) << *activated;
    EXPECT_EQ(forwardings(),
              (std::vector<std::string>{"forwarding ctrl=1 served=5552 "
                                        "procedure=unconditional service=0 to=100"}));

    // A second start hands its switches to the running telephone and ends.
    auto deactivate = start({"-CFD:5552"});
    EXPECT_EQ(::korvane::testing::endsWithin(*deactivate, "the end of deactivate"), 0);
    const auto ended = lineWith(*daemon, "WM_DAEMON_CFDEACTIVATERESULT");
    ASSERT_TRUE(ended) << "no answer to the deactivation";
    EXPECT_NE(ended->find("\"ReturnResult\""), std::string::npos) << *ended;
    EXPECT_TRUE(forwardings().empty());

    // 5553 is no own number of the line: the network refuses, and says why.
    auto refused = start({"-CFA:5553;100"});
    EXPECT_EQ(::korvane::testing::endsWithin(*refused, "the end of refused"), 0);
    const auto refusal = lineWith(*daemon, "WM_DAEMON_CFACTIVATERESULT");
    ASSERT_TRUE(refusal) << "no answer to the refused activation";
    EXPECT_NE(refusal->find("\"ReturnError: invalidServedUserNumber\""), std::string::npos)
        << *refusal;
    EXPECT_TRUE(forwardings().empty());

    ::kill(daemon->pid(), SIGTERM);
    EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped", 30000));
    EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);
}

// Whether the simulator saw an outgoing call whose called number ends in `digits`, within 30
// seconds.
bool simSawCallTo(isdnsim::test::SimProcess& sim, const std::string& digits) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& line : sim.command("status")) {
            if (line.rfind("call ", 0) == 0 && line.find(" out ") != std::string::npos &&
                line.find(digits + " cip=") != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(KvDaemonTest, ANumberWithBlanksIsDialledWholeAlsoWhenHandedOver) {
    auto daemon = start({"-N+49 (30) 123456"});
    ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
    EXPECT_TRUE(simSawCallTo(sim, "30123456")) << "the number was cut at its first blank";
    // A second start hands its switches over as they came.
    auto second = start({"-N+49 (30) 654321"});
    EXPECT_EQ(::korvane::testing::endsWithin(*second, "the end of second"), 0);
    EXPECT_TRUE(simSawCallTo(sim, "30654321")) << "the handed-over number was cut";
    ::kill(daemon->pid(), SIGTERM);
    EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped", 30000));
    EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);
}

// -N with a number longer than the network takes dials nothing, at the start as from a
// second start that hands it over; the telephone says which number it refused and why.
TEST_F(KvDaemonTest, ANumberLongerThanTheNetworkTakesIsRefusedAtTheStartAndWhenHandedOver) {
    const std::string number = "01234567890123456789012345678901234567890123456789";
    // The command line keeps 40 characters of a number.
    const std::string kept = number.substr(0, 40);
    auto daemon = start({"-N" + number});
    ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
    const auto refused = [&](const std::string& line) {
        return line.find(" WM_DAEMON_ERROR [CAPI] ") != std::string::npos &&
               line.find(kept) != std::string::npos;
    };
    EXPECT_TRUE(std::any_of(daemon->seen().begin(), daemon->seen().end(), refused))
        << "the refusal is not said at the start";
    auto second = start({"-N" + number});
    EXPECT_EQ(::korvane::testing::endsWithin(*second, "the end of second"), 0);
    const auto told = lineWith(*daemon, " WM_DAEMON_ERROR [CAPI] ");
    ASSERT_TRUE(told) << "the refusal of the handed-over number is not said";
    EXPECT_NE(told->find(kept), std::string::npos) << *told;
    for (const std::string& line : sim.command("status")) {
        EXPECT_NE(line.rfind("call ", 0), 0u) << line;
    }
    ::kill(daemon->pid(), SIGTERM);
    EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped", 30000));
    EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);
}

// A second start that hands its switches to the running telephone says first that the
// running telephone takes them, and shows nothing of a start of its own (no progress, no
// "start begins"): it does not look as if a second telephone started.
TEST_F(KvDaemonTest, ASecondStartSaysFirstThatTheRunningTelephoneTakesItsSwitches) {
    auto daemon = start();
    ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
    // The telephone that starts shows its start whole.
    for (const char* startLine : {"WM_DAEMON_PROGRESS 0%", "WM_DAEMON_PROGRESS 20%",
                                  "WM_DAEMON_PROGRESS 99%", "active, start ended"}) {
        EXPECT_TRUE(std::any_of(
            daemon->seen().begin(), daemon->seen().end(),
            [&](const std::string& line) { return line.find(startLine) != std::string::npos; }))
            << startLine;
    }
    const std::string takes = "kvdaemon: another Korvane telephone runs (process " +
                              std::to_string(daemon->pid()) + ") and takes this command line";
    for (const char* switches : {"-W", "'-CFA:5552;100'", "-N100", "-h"}) {
        SCOPED_TRACE(switches);
        const auto second = korvane::testing::runKvdaemon(environment(), switches);
        EXPECT_EQ(second.status, 0) << second.text;
        EXPECT_EQ(second.text.rfind(takes, 0), 0u) << second.text;
        for (const char* startLine : {"WM_DAEMON_PROGRESS", "start begins", "start ended"}) {
            EXPECT_EQ(second.text.find(startLine), std::string::npos) << second.text;
        }
    }
    ::kill(daemon->pid(), SIGTERM);
    EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped", 30000));
    EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);
}

// Switches take either case: a second start with -h hands "hang up" to the running
// telephone, which ends the ringing call, as -H does. The help stays with --help and -?.
TEST_F(KvDaemonTest, TheLowerCaseHHangsUpTheRunningTelephoneAndHelpStaysReachable) {
    auto daemon = start();
    ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
    sim.ok("call door");
    // The simulator lists an ended call as cleared.
    const auto calls = [&] {
        int count = 0;
        for (const auto& line : sim.command("status")) {
            count += line.starts_with("call ") && line.find(" state=cleared ") == std::string::npos
                         ? 1
                         : 0;
        }
        return count;
    };
    ASSERT_TRUE(lineWith(*daemon, "WM_DAEMON_LINECHANGED")) << "the call did not reach it";
    ASSERT_EQ(calls(), 1);
    const auto hangUp = korvane::testing::runKvdaemon(environment(), "-h");
    EXPECT_EQ(hangUp.status, 0) << hangUp.text;
    EXPECT_NE(hangUp.text.find("start result 2"), std::string::npos) << hangUp.text;
    EXPECT_EQ(hangUp.text.find("Usage:"), std::string::npos) << hangUp.text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (calls() != 0 && std::chrono::steady_clock::now() < deadline) {
        daemon->readLine(100);
    }
    EXPECT_EQ(calls(), 0) << "the call was not hung up";
    ::kill(daemon->pid(), SIGTERM);
    EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped", 30000));
    EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);

    for (const char* help : {"--help", "'-?'"}) {
        const auto usage = korvane::testing::runKvdaemon(environment(), help);
        EXPECT_EQ(usage.status, 0) << help;
        EXPECT_NE(usage.text.find("Usage: kvdaemon"), std::string::npos) << help << usage.text;
        EXPECT_NE(usage.text.find("-H, -h    hang up every call"), std::string::npos) << usage.text;
    }
}

// A start that fails for a data folder that cannot be written names the folder and what is
// wrong, and does not send the user to the simulator, which would mend nothing. (As root the
// folder's mode binds only without the capabilities that override it.)
TEST_F(KvDaemonTest, AStartThatFailsAtItsDataFolderNamesItWithoutTheSimulatorHint) {
    const std::filesystem::path data = folder.path() / "data" / "Korvane 2";
    std::filesystem::create_directories(data);
    std::filesystem::permissions(
        data, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::string command = "env ";
    for (const auto& entry : environment()) {
        command += "'" + entry + "' ";
    }
    if (::geteuid() == 0) {
        command += "setpriv --bounding-set=-dac_override,-dac_read_search,-fowner ";
    }
    const auto failed =
        korvane::testing::runCommand(command + "'" KORVANE_BIN_DIR "/kvdaemon' 2>&1");
    std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    EXPECT_EQ(failed.status, 1) << failed.text;
    EXPECT_NE(failed.text.find("could not be started (1)"), std::string::npos) << failed.text;
    EXPECT_NE(failed.text.find("\"" + data.string() + "\" kann nicht beschrieben werden"),
              std::string::npos)
        << failed.text;
    EXPECT_EQ(failed.text.find("simulator"), std::string::npos) << failed.text;
}

TEST_F(KvDaemonTest, AWrongSwitchIsNamed) {
    const auto wrong = korvane::testing::runKvdaemon(environment(), "--tarce");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.text.find("--tarce"), std::string::npos) << wrong.text;
}

// With -D the CAPI engine's lines of a call are printed and stand in the trace file, once each.
TEST_F(KvDaemonTest, WithTheTraceTheEnginesLinesArePrintedAndWrittenOnce) {
    auto daemon = start({"-D"});
    ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
    sim.ok("call door");
    std::vector<std::string> printed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline &&
           (printed.empty() || printed.back().find("WM_DAEMON_LINEDATA") == std::string::npos)) {
        if (const auto line = daemon->readLine(1000)) {
            printed.push_back(*line);
        }
    }
    ::kill(daemon->pid(), SIGINT);
    EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped", 30000));
    EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);
    printed.insert(printed.end(), daemon->seen().begin(), daemon->seen().end());

    const auto count = [](const std::vector<std::string>& lines, const std::string& start) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.starts_with(start); });
    };
    EXPECT_EQ(count(printed, "CONNECT_IND "), 1);
    std::vector<std::string> written;
    std::istringstream file(korvane::testing::TempFolder::read(
        (folder.path() / "data" / "Korvane 2" / "debug.txt").string()));
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        written.push_back(line);
    }
    EXPECT_EQ(count(written, "CONNECT_IND "), 1);
    EXPECT_EQ(count(written, "D:SCA"), 1);  // the start-up stages stand beside them
}

// Another user's program holds the remote control's port: the start says so, in the
// program's language, naming the port and whose it is, and the telephone starts all the same.
TEST_F(KvDaemonTest, ARemoteControlPortAnotherUserHoldsIsSaidAtTheStart) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's socket needs root";
    }
    const uid_t uid = korvane::testing::detail::unusedUserId();
    const korvane::testing::UdpPortOfAnotherUser holder(uid);
    ASSERT_TRUE(holder.holds());
    const std::string port = std::to_string(holder.port());
    const std::string id = std::to_string(uid);
    const auto setting = [&](const std::string& key, const std::string& name,
                             const std::string& type, const std::string& value) {
        const auto set = korvane::testing::runCommand(
            "env 'XDG_CONFIG_HOME=" + folder.path().string() + "/config' '" + KORVANE_BIN_DIR +
            "/kvreg' set 'Software\\Dravenholt Software\\Korvane 2\\Settings\\" + key + "' " +
            name + " " + type + " " + value + " 2>&1");
        ASSERT_EQ(set.status, 0) << set.text;
    };
    setting("Remote", "EnableServer", "dword", "1");
    setting("Remote", "ListenPort", "dword", port);
    struct Case {
        const char* language;
        std::string says;
    };
    const Case cases[] = {
        {"Default", "[Fernsteuerung] Die Fernsteuerung kann den UDP-Port " + port +
                        " nicht öffnen: ein Programm der Benutzer-ID " + id + " belegt ihn."},
        {"English", "[Remote control] The remote control cannot open UDP port " + port +
                        ": a program of user id " + id + " holds it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setting("Windows", "Language", "sz", c.language);
        auto daemon = start();
        ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
        const auto& printed = daemon->seen();
        EXPECT_TRUE(std::any_of(
            printed.begin(), printed.end(),
            [&](const std::string& line) { return line.find(c.says) != std::string::npos; }))
            << "printed at the start:\n"
            << [&] {
                   std::string all;
                   for (const auto& line : printed) {
                       all += line + "\n";
                   }
                   return all;
               }();
        ::kill(daemon->pid(), SIGINT);
        EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped", 30000));
        EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);
    }
}

// With the program's language set to English the engine speaks English too: the line's
// state and the network's cause of the call's end, which the engine names in its trace.
TEST_F(KvDaemonTest, InEnglishTheEnginesStateAndCauseTextsAreEnglish) {
    const auto set = korvane::testing::runCommand(
        "env 'XDG_CONFIG_HOME=" + folder.path().string() + "/config' '" + KORVANE_BIN_DIR +
        "/kvreg' set 'Software\\Dravenholt Software\\Korvane 2\\Settings\\Windows' Language sz "
        "English 2>&1");
    ASSERT_EQ(set.status, 0) << set.text;
    auto daemon = start({"-D"});
    ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 30000));
    const std::string call = sim.ok("call door");
    // The caller hangs up while it rings: a normal clearing.
    sim.ok("hangup " + call.substr(call.rfind(' ') + 1));
    std::vector<std::string> printed;
    const auto sawReason = [&] {
        return std::any_of(printed.begin(), printed.end(), [](const std::string& line) {
            return line.find("  Reason: ") != std::string::npos;
        });
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!sawReason() && std::chrono::steady_clock::now() < deadline) {
        if (const auto line = daemon->readLine(1000)) {
            printed.push_back(*line);
        }
    }
    ::kill(daemon->pid(), SIGINT);
    EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped", 30000));
    EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);

    std::string all;
    for (const auto& line : printed) {
        all += line + "\n";
    }
    EXPECT_NE(all.find("  Reason: Normal call clearing"), std::string::npos) << all;
    EXPECT_NE(all.find("Incoming call"), std::string::npos) << all;
    for (const char* german : {"Normaler Verbindungsabbau", "Eingehender Anruf"}) {
        EXPECT_EQ(all.find(german), std::string::npos) << german << "\n" << all;
    }
}

}  // namespace
