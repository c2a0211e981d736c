// kvdaemon against the simulated network: every call's journal entry is in "journal.dat"
// when the call ends, so that kill -9 after N calls leaves N entries that load; a stop while
// a call is up (-X, SIGTERM, and SIGHUP when the terminal closes) journals that call, an
// incoming as well as an outgoing one, connected or still ringing.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "daemon/journal_line.h"
#include "foundation/records/call_log_records.h"
#include "tests/daemon/daemon_fixture.h"
#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

// The caller "short" hangs up soon after the answer; "long" stays on the line.
const char* const kJournalDurabilityNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal

[caller short]
from = 5550100
to = 5551
script = wait 200; hangup

[caller long]
from = 5550101
to = 5551
script = wait 100000

[party 200]
script = alert; wait 300; answer; wait 100000

[party 202]
script = alert; wait 100000
)";

// Reads the telephone's lines (they begin with the time) until one satisfies `wanted`, at most
// 30 seconds in all: a telephone that keeps printing other lines cannot hold the test.
::testing::AssertionResult announced(::korvane::testing::ChildProcess& daemon,
                                     const std::function<bool(const std::string&)>& wanted,
                                     const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::string> seen;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = daemon.readLine(1000);
        if (line && wanted(*line)) {
            return ::testing::AssertionSuccess();
        }
        if (line) {
            seen.push_back(*line);
        }
    }
    constexpr std::size_t kShownLines = 40;
    std::string shown;
    for (std::size_t i = seen.size() > kShownLines ? seen.size() - kShownLines : 0; i < seen.size();
         ++i) {
        shown += seen[i] + "\n";
    }
    return ::testing::AssertionFailure()
           << "within 30 s no line showed " << what << "; the last lines seen:\n"
           << shown;
}

// Whether a line's change to the state `text` is announced.
::testing::AssertionResult lineStateAnnounced(::korvane::testing::ChildProcess& daemon,
                                              const std::string& text) {
    return announced(
        daemon,
        [&text](const std::string& line) {
            return line.find(" WM_DAEMON_LINECHANGED line ") != std::string::npos &&
                   line.find(" state \"" + text + "\"") != std::string::npos;
        },
        "a line going to \"" + text + "\"");
}

// The seconds of a line's call time as the telephone shows it (time "H:MM:SS"); -1 for a line
// without one.
int shownCallSeconds(const std::string& line) {
    const auto at = line.find(" time \"");
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    if (line.find(" WM_DAEMON_LINEDATA ") == std::string::npos || at == std::string::npos ||
        std::sscanf(line.c_str() + at, " time \"%d:%d:%d\"", &hours, &minutes, &seconds) != 3) {
        return -1;
    }
    return hours * 3600 + minutes * 60 + seconds;
}

class JournalDurabilityTest : public ::testing::Test {
  public:
    void SetUp() override {
        // The telephone answers calls to 5551 by itself ("korvane.ini", AutoAnswer).
        std::filesystem::create_directories(home.configFolder());
        std::ofstream(home.configFolder() / "korvane.ini")
            << "[AutoAnswer]\nActive=1\nAutoAnswerMSN1=5551\n";
    }
    // Starts kvdaemon and waits until it runs; null when it did not start.
    std::unique_ptr<::korvane::testing::ChildProcess> start() {
        auto child = std::make_unique<::korvane::testing::ChildProcess>(
            std::vector<std::string>{std::string(KORVANE_BIN_DIR) + "/kvdaemon"},
            home.environment());
        if (!child->started() || !child->waitForLine("kvdaemon: started (0)", 30000)) {
            std::string printed;
            for (const std::string& line : child->seen()) {
                printed += "  " + line + "\n";
            }
            ADD_FAILURE() << "kvdaemon did not say \"started\" within 30 s; it printed:\n"
                          << printed;
            return nullptr;
        }
        return child;
    }
    // The entries of "journal.dat"; the file must load without damage.
    std::vector<const TJISDNCallLogData*> journal() {
        entries_ = std::make_unique<TJISDNCallLogTable>();
        const auto file = home.dataFolder() / "journal.dat";
        std::vector<const TJISDNCallLogData*> out;
        if (!std::filesystem::exists(file)) {
            return out;
        }
        entries_->LoadFromFile(file.string());
        EXPECT_FALSE(entries_->LastLoadIssue()) << entries_->LastLoadIssue()->what;
        for (std::size_t i = 0; i < entries_->RecordCount(); ++i) {
            out.push_back(&static_cast<const TJISDNCallLogData&>(entries_->GetRecord(i)));
        }
        return out;
    }

    // Runs a second kvdaemon with `switches` (handed to the running one, unless they force a
    // second telephone) to its end: its exit status. A second start that does not end within
    // 60 s (it did not hand over but runs a telephone of its own, or hangs) fails the test
    // with what it printed.
    int run(const std::vector<std::string>& switches) {
        std::vector<std::string> args{std::string(KORVANE_BIN_DIR) + "/kvdaemon"};
        std::string command = "kvdaemon";
        for (const std::string& word : switches) {
            args.push_back(word);
            command += " " + word;
        }
        ::korvane::testing::ChildProcess second(args, home.environment());
        if (!second.started()) {
            ADD_FAILURE() << command << " could not be started";
            return -1;
        }
        return ::korvane::testing::endsWithin(second, "the second start " + command, 60000);
    }

    // Whether the network shows a call alerting, now or within 30 seconds.
    bool networkAlerts() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& line : sim.command("status")) {
                if (line.rfind("call ", 0) == 0 &&
                    line.find(" state=alerting") != std::string::npos) {
                    return true;
                }
            }
        }
        return false;
    }

    DaemonHome home;
    isdnsim::test::SimProcess sim{kJournalDurabilityNetwork};

  private:
    std::unique_ptr<TJISDNCallLogTable> entries_;
};

TEST_F(JournalDurabilityTest, KillNineAfterThreeCallsLeavesThreeEntries) {
    auto daemon = start();
    ASSERT_TRUE(daemon);
    constexpr int kCalls = 3;
    for (int call = 1; call <= kCalls; ++call) {
        sim.ok("call short");
        // The line is idle again after the call's end was journaled.
        ASSERT_TRUE(lineStateAnnounced(*daemon, "Verbunden")) << "call " << call;
        ASSERT_TRUE(lineStateAnnounced(*daemon, "Bereit")) << "call " << call;
    }
    ::kill(daemon->pid(), SIGKILL);
    ASSERT_TRUE(daemon->waitAtMost(30000)) << "the telephone did not end at kill -9";
    const auto entries = journal();
    ASSERT_EQ(entries.size(), std::size_t{kCalls});
    for (const TJISDNCallLogData* entry : entries) {
        EXPECT_EQ(entry->CallClass(), 'B');
        EXPECT_EQ(entry->Party1.Digits, "5551");
        EXPECT_EQ(entry->Party2.Digits, "5550100");
    }
}

TEST_F(JournalDurabilityTest, EveryWayToStopJournalsTheCallThatIsUp) {
    struct Call {
        const char* name;
        // Brings the call up; the state its line is announced in once it is.
        std::function<void(JournalDurabilityTest&)> place;
        const char* state;
        char callClass;
        const char* remote;
    };
    const auto dial = [](const char* number) {
        return [number](JournalDurabilityTest& t) {
            // A second start hands the number to the running telephone, as a user dials.
            EXPECT_EQ(t.run({std::string("-N") + number}), 0);
        };
    };
    const Call calls[] = {
        {"incoming connected", [](JournalDurabilityTest& t) { t.sim.ok("call long"); }, "Verbunden",
         'B', "5550101"},
        {"outgoing connected", dial("200"), "Verbunden", 'A', "200"},
        {"outgoing ringing",
         [dial](JournalDurabilityTest& t) {
             dial("202")(t);
             EXPECT_TRUE(t.networkAlerts());
         },
         "Verbinde...", 'a', "202"},
    };
    struct Stop {
        const char* name;
        std::function<void(JournalDurabilityTest&, ::korvane::testing::ChildProcess&)> stop;
    };
    const Stop stops[] = {
        {"-X", [](JournalDurabilityTest& t, auto&) { EXPECT_EQ(t.run({"-X"}), 0); }},
        {"SIGTERM", [](JournalDurabilityTest&, auto& daemon) { daemon.signal(SIGTERM); }},
        {"SIGHUP", [](JournalDurabilityTest&, auto& daemon) { daemon.signal(SIGHUP); }},
    };
    for (const Stop& stop : stops) {
        for (const Call& call : calls) {
            SCOPED_TRACE(std::string(call.name) + ", stopped by " + stop.name);
            std::filesystem::remove(home.dataFolder() / "journal.dat");
            auto daemon = start();
            ASSERT_TRUE(daemon);
            call.place(*this);
            ASSERT_TRUE(lineStateAnnounced(*daemon, call.state));
            stop.stop(*this, *daemon);
            EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped; data and settings saved", 30000));
            EXPECT_EQ(::korvane::testing::endsWithin(
                          *daemon, std::string("the telephone stopped by ") + stop.name, 30000,
                          daemon->seen()),
                      0);
            const auto entries = journal();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0]->CallClass(), call.callClass);
            EXPECT_EQ(entries[0]->Party2.Digits, call.remote);
            if (call.callClass == 'A' || call.callClass == 'B') {
                EXPECT_GE(entries[0]->Duration, 1);
            }
        }
    }
}

// kill -9 while calls are up: what the telephone keeps on disk while a call is up lets the
// next start journal the call, with its connected time up to the kill, marked as a call the
// program did not see end.
TEST_F(JournalDurabilityTest, ACallUpAtKillNineIsJournaledByTheNextStart) {
    struct Call {
        const char* name;
        std::function<void(JournalDurabilityTest&)> place;
        // What the line shows once the call has been up for a while.
        const char* upFor;
        std::function<bool(const std::string&)> isUp;
        char callClass;
        const char* remote;
    };
    // The shown time steps with the telephone's one-second tick, which may pass over a
    // second: "at least" rather than one exact text.
    const auto connectedForTwoSeconds = [](const std::string& line) {
        return shownCallSeconds(line) >= 2;
    };
    const auto connecting = [](const std::string& line) {
        return line.find(" WM_DAEMON_LINEDATA ") != std::string::npos &&
               line.find("state \"Verbinde...\"") != std::string::npos;
    };
    const Call calls[] = {
        {"incoming connected", [](JournalDurabilityTest& t) { t.sim.ok("call long"); },
         "a call time of 0:00:02 or more", connectedForTwoSeconds, 'B', "5550101"},
        {"outgoing connected", [](JournalDurabilityTest& t) { EXPECT_EQ(t.run({"-N200"}), 0); },
         "a call time of 0:00:02 or more", connectedForTwoSeconds, 'A', "200"},
        {"outgoing ringing",
         [](JournalDurabilityTest& t) {
             EXPECT_EQ(t.run({"-N202"}), 0);
             EXPECT_TRUE(t.networkAlerts());
         },
         "the state \"Verbinde...\"", connecting, 'a', "202"},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        std::filesystem::remove(home.dataFolder() / "journal.dat");
        auto daemon = start();
        ASSERT_TRUE(daemon);
        const auto placed = std::chrono::steady_clock::now();
        call.place(*this);
        ASSERT_TRUE(announced(*daemon, call.isUp, call.upFor));
        ::kill(daemon->pid(), SIGKILL);
        ASSERT_TRUE(daemon->waitAtMost(30000)) << "the telephone did not end at kill -9";
        const auto upSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::steady_clock::now() - placed)
                                   .count();
        // The network clears the call of the killed telephone.
        ASSERT_TRUE(journal().empty());

        auto next = start();
        ASSERT_TRUE(next);
        next->signal(SIGTERM);
        EXPECT_TRUE(next->waitForLine("kvdaemon: stopped; data and settings saved", 30000));
        EXPECT_EQ(::korvane::testing::endsWithin(*next, "the next start stopped by SIGTERM", 30000,
                                                 next->seen()),
                  0);
        const auto entries = journal();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]->CallClass(), call.callClass);
        EXPECT_EQ(entries[0]->Party2.Digits, call.remote);
        EXPECT_EQ(entries[0]->Reason, kReasonEndedWithTheProgram);
        if (call.callClass == 'A' || call.callClass == 'B') {
            EXPECT_GE(entries[0]->Duration, 2);
            EXPECT_LE(entries[0]->Duration, upSeconds + 1);
        }
        // Nothing is left for a third start to journal again.
        for (const auto& file : std::filesystem::directory_iterator(home.dataFolder())) {
            EXPECT_EQ(file.path().filename().string().find("calls-up"), std::string::npos)
                << file.path();
        }
    }
}

// A second telephone on the same data folder (-~multi) takes nothing of the calls the
// running one has up.
TEST_F(JournalDurabilityTest, ASecondTelephoneLeavesTheCallsOfTheRunningOneAlone) {
    auto first = start();
    ASSERT_TRUE(first);
    sim.ok("call long");
    ASSERT_TRUE(lineStateAnnounced(*first, "Verbunden"));
    EXPECT_EQ(run({"-~multi", "-X"}), 0);
    EXPECT_TRUE(journal().empty());
    first->signal(SIGTERM);
    EXPECT_TRUE(first->waitForLine("kvdaemon: stopped; data and settings saved", 30000));
    EXPECT_EQ(::korvane::testing::endsWithin(*first, "the first telephone stopped by SIGTERM",
                                             30000, first->seen()),
              0);
    const auto entries = journal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->Party2.Digits, "5550101");
    EXPECT_NE(entries[0]->Reason, kReasonEndedWithTheProgram);
}

}  // namespace
}  // namespace korvane::test
