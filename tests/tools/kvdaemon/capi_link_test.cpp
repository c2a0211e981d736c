// kvdaemon and its link to the CAPI server: the simulator killed during a call and while the
// telephone is idle, then started again. The telephone lives through it, says once that the
// network is gone (in the user's language, to the windows and the error log), journals the
// call the loss ended, registers again once the server is back, and the next call works. A
// start without a reachable CAPI goes on and registers when the server comes. The CAPI
// library's lock left taken by a killed program holds up neither a stop nor a start: a lock
// that no living program can hold is given back. Every test runs with a /dev/shm of its own
// (tests/support/private_shm.sh), as it kills programs that have the CAPI library loaded.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/records/call_log_records.h"
#include "platform/base/semaphore_probe.h"
#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_port.h"
#include "tests/support/run_command.h"
#include "tests/support/semaphore_files.h"
#include "tests/tools/isdnsim/sim_process.h"
#include "tests/tools/kvdaemon/user_folders.h"

namespace {

using korvane::TJISDNCallLogData;
using korvane::TJISDNCallLogTable;
using korvane::testing::ChildProcess;

// The caller "long" stays on the line once answered, until the network or the telephone
// ends the call.
const char* const kLinkNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal

[caller long]
from = 5550101
to = 5551
script = wait 100000
)";

struct Language {
    const char* setting;
    const char* connected;  // the state text of a connected line
    const char* networkGone;
    const char* registeredAgain;
    const char* notReachable;  // at the start; the server's address follows
    const char* remedy;
    const char* goesOn;
    const char* registeredNow;
};
const Language kGerman{"Default",
                       "Verbunden",
                       "Die Verbindung zum ISDN-Netz ist weg",
                       "Die CAPI ist wieder erreichbar",
                       "Die CAPI ist nicht erreichbar: unter ",
                       "Abhilfe: Starten Sie den CAPI-Server (ohne ISDN-Controller das "
                       "simulierte ISDN-Netz: scripts/sim-demo start)",
                       "Korvane l\u00e4uft ohne CAPI weiter",
                       "Die CAPI ist jetzt erreichbar"};
const Language kEnglish{"English",
                        "Connected",
                        "The connection to the ISDN network is gone",
                        "CAPI can be reached again",
                        "CAPI cannot be reached: no CAPI server answers at ",
                        "To mend it: start the CAPI server (without an ISDN controller the "
                        "simulated ISDN network: scripts/sim-demo start)",
                        "Korvane goes on without CAPI",
                        "CAPI can be reached now"};

bool privateSharedMemory() {
    const char* value = std::getenv("KORVANE_PRIVATE_SHM");
    return value != nullptr && std::string(value) == "1";
}

class KvDaemonCapiLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!privateSharedMemory()) {
            GTEST_SKIP() << "no private /dev/shm (a mount namespace) can be made here: a test "
                            "that kills CAPI programs would share the machine's CAPI lock";
        }
        // The telephone answers calls to 5551 by itself ("korvane.ini", AutoAnswer).
        std::filesystem::create_directories(configFolder());
        std::ofstream(configFolder() / "korvane.ini")
            << "[AutoAnswer]\nActive=1\nAutoAnswerMSN1=5551\n";
        // The error log ("kv_errors.txt") is written.
        setSetting("", "Errors2Disk", "dword 1");
    }
    void TearDown() override {
        if (daemon) {
            daemon->signal(SIGKILL);
            ::korvane::testing::endsWithin(*daemon, "the end of daemon");
        }
    }

    std::filesystem::path dataFolder() const { return folder.path() / "data" / "Korvane 2"; }
    std::filesystem::path configFolder() const { return folder.path() / "config" / "Korvane 2"; }

    // One value of the telephone's settings, under "...\Settings" + `key`.
    void setSetting(const std::string& key, const std::string& name, const std::string& value) {
        ASSERT_EQ(folder.setSetting(key, name, value), "");
    }
    void setLanguage(const Language& language) {
        setSetting("\\Windows", "Language", std::string("sz ") + language.setting);
    }
    void start(const std::vector<std::string>& switches = {}) {
        std::vector<std::string> command{std::string(KORVANE_BIN_DIR) + "/kvdaemon"};
        command.insert(command.end(), switches.begin(), switches.end());
        daemon = std::make_unique<ChildProcess>(command, folder.environment());
        ASSERT_TRUE(daemon->started());
        ASSERT_TRUE(printed("kvdaemon: started (0)"));
        looked = 0;  // what the start said is looked at again
    }
    // Whether the telephone printed a line holding `text` after the last line found so, or
    // prints one within 60 seconds (every line it prints is kept).
    ::testing::AssertionResult printed(const std::string& text) {
        for (; looked < lines.size(); ++looked) {
            if (lines[looked].find(text) != std::string::npos) {
                ++looked;
                return ::testing::AssertionSuccess();
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = daemon->readLine(1000);
            if (!line) {
                if (const auto status = daemon->waitAtMost(0)) {
                    return ::testing::AssertionFailure()
                           << "kvdaemon ended with status " << *status << " before printing \""
                           << text << "\"; it printed:\n"
                           << output();
                }
                continue;
            }
            lines.push_back(*line);
            looked = lines.size();
            if (line->find(text) != std::string::npos) {
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "no line holds \"" << text << "\"; printed:\n"
                                             << output();
    }
    std::string output() const {
        std::string all;
        for (const auto& line : lines) {
            all += line + "\n";
        }
        return all;
    }
    // A call of "long" that the telephone answers.
    void connectedCall(const Language& language) {
        sim.ok("call long");
        ASSERT_TRUE(printed(std::string("WM_DAEMON_LINECHANGED line 2 state \"") +
                            language.connected + "\""));
    }
    // How many printed lines hold `text`.
    std::size_t countPrinted(const std::string& text) const {
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](auto& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    std::size_t countInErrorLog(const std::string& text) const {
        std::ifstream in(dataFolder() / "kv_errors.txt");
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    // The entries of "journal.dat", which must load without damage.
    std::vector<const TJISDNCallLogData*> journal() {
        journal_ = std::make_unique<TJISDNCallLogTable>();
        std::vector<const TJISDNCallLogData*> out;
        const auto file = dataFolder() / "journal.dat";
        if (!std::filesystem::exists(file)) {
            return out;
        }
        journal_->LoadFromFile(file.string());
        EXPECT_FALSE(journal_->LastLoadIssue());
        for (std::size_t i = 0; i < journal_->RecordCount(); ++i) {
            out.push_back(&static_cast<const TJISDNCallLogData&>(journal_->GetRecord(i)));
        }
        return out;
    }
    // The network goes and comes back: the telephone lives, says so once, and registers
    // again.
    void loseAndRegainTheNetwork(const Language& language) {
        const std::size_t logged = countInErrorLog(language.networkGone);
        lines.clear();
        looked = 0;
        sim.kill();
        ASSERT_TRUE(printed(language.networkGone));
        // It names the server that went away.
        EXPECT_NE(lines.back().find("127.0.0.1:" + std::to_string(sim.port())), std::string::npos)
            << lines.back();
        sim.restart();
        ASSERT_TRUE(printed(language.registeredAgain));
        EXPECT_EQ(daemon->waitAtMost(0), std::nullopt) << "the telephone ended";
        EXPECT_EQ(countPrinted(language.networkGone), 1u) << output();
        EXPECT_EQ(countInErrorLog(language.networkGone), logged + 1);
    }
    // Stops the telephone as the user does, with everything saved.
    void stopSaved() {
        daemon->signal(SIGTERM);
        EXPECT_TRUE(printed("kvdaemon: stopped; data and settings saved"));
        EXPECT_EQ(daemon->waitAtMost(30000), 0);
    }

    isdnsim::test::SimProcess sim{kLinkNetwork};
    korvane::testing::UserFolders folder{sim.folder()};
    std::unique_ptr<ChildProcess> daemon;
    std::vector<std::string> lines;
    std::size_t looked = 0;  // lines[0, looked) were looked at

  private:
    std::unique_ptr<TJISDNCallLogTable> journal_;
};

TEST_F(KvDaemonCapiLinkTest, TheServerLostDuringACallEndsAndJournalsItAndTheNextCallWorks) {
    start();
    connectedCall(kGerman);
    loseAndRegainTheNetwork(kGerman);
    // The call the loss ended is in the journal, connected.
    auto entries = journal();
    ASSERT_EQ(entries.size(), 1u) << output();
    EXPECT_EQ(entries[0]->Party2.Digits, "5550101");
    EXPECT_GE(entries[0]->Duration, 1);
    connectedCall(kGerman);
    stopSaved();
    EXPECT_EQ(journal().size(), 2u);
}

TEST_F(KvDaemonCapiLinkTest, TheServerLostWhileIdleIsSaidInTheUsersLanguageAndRegainedTwice) {
    setLanguage(kEnglish);
    start();
    loseAndRegainTheNetwork(kEnglish);
    // A second loss is said again, once, and mended again.
    loseAndRegainTheNetwork(kEnglish);
    connectedCall(kEnglish);
    stopSaved();
    ASSERT_EQ(journal().size(), 1u);
}

// Without a reachable CAPI the telephone starts all the same: it says once what is wrong and
// what to do, keeps trying (each attempt shows in the trace), registers when the server
// comes, and the next call works.
TEST_F(KvDaemonCapiLinkTest, AStartWithoutAReachableCapiGoesOnAndRegistersWhenItComes) {
    sim.kill();
    start({"-D"});
    const std::string server = "127.0.0.1:" + std::to_string(sim.port());
    for (const std::string& expected :
         {std::string(kGerman.notReachable) + server + " antwortet kein CAPI-Server",
          std::string(kGerman.remedy), std::string(kGerman.goesOn)}) {
        ASSERT_TRUE(printed(expected));
    }
    ASSERT_TRUE(printed("CAPI registration attempt 2 failed"));
    sim.restart();
    ASSERT_TRUE(printed(kGerman.registeredNow));
    EXPECT_EQ(countPrinted("Die CAPI ist nicht erreichbar"), 1u) << output();
    EXPECT_EQ(countPrinted("RegisterCapi"), 0u) << output();
    EXPECT_EQ(countPrinted("[Kernel]"), 0u) << output();
    connectedCall(kGerman);
    stopSaved();
    EXPECT_EQ(journal().size(), 1u);
}

// In English, and a stop before any CAPI was reached saves everything.
TEST_F(KvDaemonCapiLinkTest, AStartWithoutCapiSpeaksTheUsersLanguageAndStopsSaved) {
    setLanguage(kEnglish);
    sim.kill();
    start();
    ASSERT_TRUE(
        printed(std::string(kEnglish.notReachable) + "127.0.0.1:" + std::to_string(sim.port())));
    ASSERT_TRUE(printed(kEnglish.remedy));
    ASSERT_TRUE(printed(kEnglish.goesOn));
    ASSERT_TRUE(printed("kvdaemon: started (0)"));
    EXPECT_EQ(countPrinted("Die CAPI"), 0u) << output();
    stopSaved();
    for (const char* name : {"adrbook.dat", "journal.dat", "voicebox.dat", "callplan.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(dataFolder() / name)) << name;
    }
}

// The CAPI library's lock in the private /dev/shm, and a way to leave it taken as a program
// killed inside the library does; the lock is given back when the test ends, so that the
// simulator's and this program's own ends are not held up.
class StuckCapiLock {
  public:
    static constexpr const char* kPath = "/dev/shm/sem.CAPI20_shared_sem.v01000010";
    void take() { korvane::testing::takeSemaphoreAndDie(kPath); }
    ~StuckCapiLock() {
        korvane::platform::giveBackStaleSemaphore(kPath, [] { return true; });
    }
};

// The lock left taken while the telephone runs with a call: the stop ends within 20 seconds
// with every file saved and the call journaled, and says why it did not release the CAPI; a
// new start says at once that the lock is stuck. The simulator and this test program have the
// library loaded, so nobody can say that the lock has no holder: it stays taken.
TEST_F(KvDaemonCapiLinkTest, AStuckLibraryLockHoldsUpNeitherTheStopNorTheNextStart) {
    StuckCapiLock lock;
    start();
    connectedCall(kGerman);
    ASSERT_TRUE(std::filesystem::exists(StuckCapiLock::kPath));
    lock.take();
    daemon->signal(SIGTERM);
    const auto status = daemon->waitAtMost(20000);
    ASSERT_TRUE(status) << "kvdaemon did not stop within 20 s on the stuck lock:\n" << output();
    EXPECT_TRUE(*status == 0 || *status == 3) << *status;
    while (const auto line = daemon->readLine(1000)) {
        lines.push_back(*line);
    }
    EXPECT_EQ(countPrinted(std::string("Die Sperre der CAPI-Bibliothek ") + StuckCapiLock::kPath),
              1u)
        << output();
    EXPECT_EQ(countPrinted(*status == 0 ? "kvdaemon: stopped; data and settings saved"
                                        : "kvdaemon: stopped, but NOT everything"),
              1u)
        << output();
    for (const char* name : {"adrbook.dat", "journal.dat", "voicebox.dat", "callplan.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(dataFolder() / name)) << name;
    }
    EXPECT_EQ(journal().size(), 1u);

    lines.clear();
    looked = 0;
    const auto again = std::chrono::steady_clock::now();
    daemon = std::make_unique<ChildProcess>(
        std::vector<std::string>{std::string(KORVANE_BIN_DIR) + "/kvdaemon"}, folder.environment());
    const auto second = daemon->waitAtMost(20000);
    ASSERT_TRUE(second) << "a new start hangs on the stuck lock";
    EXPECT_EQ(*second, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(15));
    while (const auto line = daemon->readLine(1000)) {
        lines.push_back(*line);
    }
    EXPECT_GE(countPrinted(StuckCapiLock::kPath), 1u) << output();
    EXPECT_GE(countPrinted("Abhilfe: Beenden Sie alle CAPI-Programme"), 1u) << output();
}

// A lock that a killed program left taken while no living program uses the library (the
// telephone alone in a /dev/shm of its own): the start gives it back, says so in the user's
// language, and goes on to register.
TEST_F(KvDaemonCapiLinkTest, AStaleLockNoLivingProgramCanHoldIsGivenBackAtTheStart) {
    // The lock is left taken as the library takes it (sem_open, sem_wait) by a program that is
    // then killed, in a fresh /dev/shm in which the telephone is the only program.
    const std::string startAlone =
        "mount -t tmpfs -o mode=1777 korvane-alone /dev/shm && python3 -c '"
        "import ctypes, os, signal\n"
        "libc = ctypes.CDLL(None)\n"
        "libc.sem_open.restype = ctypes.c_void_p\n"
        "libc.sem_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]\n"
        "libc.sem_wait.argtypes = [ctypes.c_void_p]\n"
        "pid = os.fork()\n"
        "if pid == 0:\n"
        "    libc.sem_wait(libc.sem_open(b\"/CAPI20_shared_sem.v01000010\", os.O_CREAT, 0o666, "
        "1))\n"
        "    os.kill(os.getpid(), signal.SIGKILL)\n"
        "os.waitpid(pid, 0)\n' && exec \"$0\"";
    daemon = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/unshare", "-m", "--propagation", "private", "sh", "-c",
                                 startAlone, std::string(KORVANE_BIN_DIR) + "/kvdaemon"},
        folder.environment());
    ASSERT_TRUE(printed("kvdaemon: started (0)"));
    looked = 0;
    EXPECT_TRUE(
        printed("Die Sperre der CAPI-Bibliothek /dev/shm/sem.CAPI20_shared_sem.v01000010 "
                "war belegt, obwohl kein laufendes Programm die Bibliothek verwendet"));
    EXPECT_EQ(countPrinted("Die CAPI ist nicht erreichbar"), 0u) << output();
    connectedCall(kGerman);
    stopSaved();
}

// A CAPI server that takes no connection (its host switched off) holds the start up for a few
// seconds only, not for the minutes the library's connect would wait: the telephone starts and
// says that the server does not answer.
TEST_F(KvDaemonCapiLinkTest, ACapiServerThatTakesNoConnectionHoldsUpTheStartBriefly) {
    // A port whose connections are neither taken nor refused.
    korvane::testing::LoopbackPort silent(0);
    silent.fillQueue();
    std::ofstream(sim.folder() + "/.capi20rc")
        << "REMOTE rcapi 127.0.0.1 " << silent.port() << "\n";
    const auto begin = std::chrono::steady_clock::now();
    start();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    EXPECT_TRUE(printed(std::string(kGerman.notReachable) + "127.0.0.1:" +
                        std::to_string(silent.port()) + " antwortet kein CAPI-Server"));
    stopSaved();
}

}  // namespace
