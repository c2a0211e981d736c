// kvdaemon and the files it keeps, as another user or a careless copy would meet them: a
// fresh start makes nothing that others may read; special files in place of its data files
// and settings are refused with their names instead of hanging the start; a damaged settings
// store is reported at the start, kept, and replaced by the defaults; "saved" is printed only
// after a save that worked; and a runtime folder of another user is named as such.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/support/kvdaemon_run.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/isdnsim/door_network.h"
#include "tests/tools/isdnsim/sim_process.h"
#include "tests/tools/kvdaemon/user_folders.h"

namespace {

namespace fs = std::filesystem;
using korvane::testing::ChildProcess;

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

const std::string kFilesNetwork = isdnsim::test::doorNetwork();

// Reads the telephone's lines until one holds `text`; that line, or nothing by the deadline.
std::optional<std::string> lineOrPassedWith(ChildProcess& daemon, const std::string& text,
                                            std::string* passed = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = daemon.readLine(1000);
        if (!line) {
            continue;
        }
        if (passed != nullptr) {
            *passed += *line + "\n";
        }
        if (line->find(text) != std::string::npos) {
            return line;
        }
    }
    return std::nullopt;
}

class KvDaemonFilesTest : public ::testing::Test {
  protected:
    fs::path dataFolder() const { return folder.path() / "data" / "Korvane 2"; }
    fs::path configFolder() const { return folder.path() / "config" / "Korvane 2"; }
    // kvdaemon with `switches`, under the widest umask a user's shell could have, so that
    // only the modes the program itself chooses protect its files.
    std::unique_ptr<ChildProcess> start(const std::string& switches = "") {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{
                "/bin/sh", "-c",
                "umask 000 && exec '" + std::string(KORVANE_BIN_DIR) + "/kvdaemon' " + switches},
            folder.environment());
    }
    // Starts, waits for the start, stops with SIGTERM; the stop's last line and exit status.
    std::pair<std::string, int> startAndStop(const std::string& switches = "",
                                             std::string* passed = nullptr) {
        auto daemon = start(switches);
        EXPECT_TRUE(lineOrPassedWith(*daemon, "kvdaemon: started (0)", passed));
        daemon->signal(SIGTERM);
        const auto stopped = lineOrPassedWith(*daemon, "kvdaemon: stopped", passed);
        return {stopped.value_or("(no stop line)"),
                ::korvane::testing::endsWithin(*daemon, "the end of the telephone")};
    }

    // The environment as words of a shell command line.
    std::string environmentText() const {
        std::string text = "env ";
        for (const auto& entry : folder.environment()) {
            text += "'" + entry + "' ";
        }
        return text;
    }

    isdnsim::test::SimProcess sim{kFilesNetwork};
    korvane::testing::UserFolders folder{sim.folder()};
};

// Nothing below the data and settings folders may be read by other users: the folders are
// 0700, every file 0600, whatever the umask.
TEST_F(KvDaemonFilesTest, AFreshStartCreatesNothingOthersCanRead) {
    const auto [stopped, status] = startAndStop("-D");
    EXPECT_EQ(stopped, "kvdaemon: stopped; data and settings saved");
    EXPECT_EQ(status, 0);
    std::vector<std::string> open;
    std::size_t files = 0;
    for (const fs::path& top : {dataFolder(), configFolder()}) {
        ASSERT_TRUE(fs::is_directory(top)) << top;
        std::vector<fs::path> all = {top};
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            all.push_back(entry.path());
        }
        for (const fs::path& path : all) {
            struct stat st {};
            ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
            files += S_ISREG(st.st_mode) ? 1 : 0;
            if ((st.st_mode & 0077) != 0) {
                char mode[8];
                std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
                open.push_back(path.string() + " " + mode);
            }
        }
    }
    EXPECT_TRUE(open.empty()) << ::testing::PrintToString(open);
    for (const char* name : {"debug.txt", "adrbook.dat", "journal.dat", "voicebox.dat"}) {
        EXPECT_TRUE(fs::is_regular_file(dataFolder() / name)) << name;
    }
    EXPECT_TRUE(fs::is_regular_file(configFolder() / "HKEY_CURRENT_USER.kvreg"));
    EXPECT_GE(files, 8u);
}

// A data folder that an older version left open to everyone is made private at the start,
// and the trace says so.
TEST_F(KvDaemonFilesTest, AnOpenDataFolderIsMadePrivateAndTheTraceSaysSo) {
    fs::create_directories(dataFolder());
    fs::permissions(dataFolder(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    std::string passed;
    const auto [stopped, status] = startAndStop("-D", &passed);
    EXPECT_EQ(status, 0) << stopped;
    EXPECT_EQ(fs::status(dataFolder()).permissions(), fs::perms::owner_all);
    const std::string trace = korvane::testing::TempFolder::read((dataFolder() / "debug.txt"));
    EXPECT_NE(trace.find("D:Folder \"" + dataFolder().string() +
                         "\" was open to other users (mode 0755); made private (mode 0700)"),
              std::string::npos)
        << trace.substr(0, 2000);
}

// The files of a data folder that was open to others are made private with it, and a list
// saved again is written readable by its owner only, whatever mode its file had: once, the
// files stayed 0666 in the private folder and a 0644 "standard.cd" was saved 0644 again.
TEST_F(KvDaemonFilesTest, TheFilesOfAnOpenDataFolderAreMadePrivateWithIt) {
    fs::create_directories(dataFolder() / "Aufnahmen");
    const fs::perms open = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read;
    for (const char* name : {"journal.dat", "adrbook.dat", "kv_errors.txt", "standard.cd",
                             "callplan.html", "Aufnahmen/anruf.wav"}) {
        writeFile(dataFolder() / name, "");
        fs::permissions(dataFolder() / name,
                        open | fs::perms::group_write | fs::perms::others_write);
    }
    fs::permissions(dataFolder() / "standard.cd", open);
    fs::permissions(dataFolder() / "Aufnahmen", fs::perms::all);
    fs::permissions(dataFolder(), fs::perms::all);

    const auto [stopped, status] = startAndStop();
    EXPECT_EQ(stopped, "kvdaemon: stopped; data and settings saved");
    EXPECT_EQ(status, 0);
    for (const auto& entry : fs::recursive_directory_iterator(dataFolder())) {
        const fs::perms others =
            entry.symlink_status().permissions() & (fs::perms::group_all | fs::perms::others_all);
        EXPECT_EQ(others, fs::perms::none) << entry.path();
    }
    EXPECT_EQ(fs::status(dataFolder() / "standard.cd").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

struct SpecialFile {
    const char* name;
    const char* where;  // below the user's folders
    std::function<void(const fs::path&)> make;
};

void makeFifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}
void linkToZero(const fs::path& path) {
    fs::create_symlink("/dev/zero", path);
}

// A FIFO or a device in place of a data file or the settings once hung the start (a FIFO
// waits for a writer; /dev/zero never ends and filled the memory), and SIGTERM could not end
// it. Each is refused with a message that names it, set aside, and the telephone starts,
// stops and saves as usual. The test asserts the refusal, not how long it took.
TEST_F(KvDaemonFilesTest, SpecialFilesInPlaceOfItsFilesAreRefusedWithTheirNames) {
    const std::vector<SpecialFile> cases = {
        {"journal as a FIFO", "data/Korvane 2/journal.dat", makeFifo},
        {"phone book as /dev/zero", "data/Korvane 2/adrbook.dat", linkToZero},
        {"profiles as a FIFO", "data/Korvane 2/voicebox.dat", makeFifo},
        {"settings as /dev/zero", "config/Korvane 2/HKEY_CURRENT_USER.kvreg", linkToZero},
    };
    for (const SpecialFile& c : cases) {
        SCOPED_TRACE(c.name);
        korvane::testing::UserFolders own{sim.folder()};
        const fs::path path = own.path() / c.where;
        fs::create_directories(path.parent_path());
        c.make(path);
        auto daemon = std::make_unique<ChildProcess>(
            std::vector<std::string>{std::string(KORVANE_BIN_DIR) + "/kvdaemon"},
            own.environment());
        std::string passed;
        // In the user's language: the telephone speaks German by default.
        const auto refusal = lineOrPassedWith(
            *daemon, "\"" + path.string() + "\" ist keine gew\u00f6hnliche Datei", &passed);
        ASSERT_TRUE(refusal) << passed;
        EXPECT_NE(refusal->find("WM_DAEMON_ERROR"), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find(path.string() + ".bad"), std::string::npos) << *refusal;
        ASSERT_TRUE(lineOrPassedWith(*daemon, "kvdaemon: started (0)", &passed)) << passed;
        daemon->signal(SIGTERM);
        EXPECT_TRUE(
            lineOrPassedWith(*daemon, "kvdaemon: stopped; data and settings saved", &passed))
            << passed;
        EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);
        // What stood there is kept as it was, and a real file took its place.
        struct stat aside {};
        ASSERT_EQ(::lstat((path.string() + ".bad").c_str(), &aside), 0);
        EXPECT_FALSE(S_ISREG(aside.st_mode));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    }
}

// The files of the data folder and its logs, each replaced by a symbolic link to a file of
// the user's elsewhere: once, a text target was reported as damaged and then replaced by a
// fresh table, and the logs were appended to it (as root, a link to a system file replaced
// that file). No link is ever written through: every target keeps its bytes and its mode,
// and the call of the run is still journaled, in a real file.
TEST_F(KvDaemonFilesTest, LinksInPlaceOfItsFilesAreNeverWrittenThrough) {
    const std::string settings = "'Software\\Dravenholt Software\\Korvane 2\\Settings'";
    for (const char* log : {"Journal2Disk", "Errors2Disk"}) {
        const auto set =
            korvane::testing::runCommand(environmentText() + " '" + KORVANE_BIN_DIR +
                                         "/kvreg' set " + settings + " " + log + " dword 1 2>&1");
        ASSERT_EQ(set.status, 0) << set.text;
    }
    const fs::path elsewhere = folder.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(dataFolder());
    const std::vector<std::string> names = {
        "journal.dat", "adrbook.dat", "voicebox.dat",  "callplan.dat",   "standard.aws",
        "standard.cd", "outlook.dat", "kv_errors.txt", "kv_journal.txt", "debug.txt"};
    const auto targetText = [](const std::string& name) {
        return "the user's own notes, not " + name + "\n";
    };
    for (const std::string& name : names) {
        writeFile(elsewhere / name, targetText(name));
        fs::permissions(elsewhere / name, fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::others_read);
        fs::create_symlink(elsewhere / name, dataFolder() / name);
    }

    auto daemon = start("-D --commands");
    std::string passed;
    ASSERT_TRUE(lineOrPassedWith(*daemon, "kvdaemon: started (0)", &passed)) << passed;
    // A call that is journaled: the door rings, and the telephone turns it away.
    sim.ok("call door");
    ASSERT_TRUE(lineOrPassedWith(*daemon, "5550100", &passed)) << passed;
    bool rejected = false;
    for (int attempt = 0; attempt < 60 && !rejected; ++attempt) {
        const std::string reject = "reject " + std::to_string(1 + attempt % 2);
        daemon->writeLine(reject);
        const auto answer = lineOrPassedWith(*daemon, "kvdaemon: ", &passed);
        rejected = answer && answer->find("ok " + reject) != std::string::npos;
    }
    ASSERT_TRUE(rejected) << passed;
    daemon->signal(SIGTERM);
    ASSERT_TRUE(lineOrPassedWith(*daemon, "kvdaemon: stopped", &passed)) << passed;
    ::korvane::testing::endsWithin(*daemon, "the end of daemon");

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(korvane::testing::TempFolder::read(elsewhere / name), targetText(name));
        EXPECT_EQ(fs::status(elsewhere / name).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
    }
    // Each link is named as such, in the user's language, and kept beside the files that took
    // its place.
    EXPECT_NE(passed.find("\"" + (dataFolder() / "standard.cd").string() +
                          "\" ist eine symbolische Verkn\u00fcpfung, der nicht gefolgt wird"),
              std::string::npos)
        << passed;
    for (const char* name : {"journal.dat", "standard.cd", "kv_errors.txt", "debug.txt"}) {
        EXPECT_TRUE(fs::is_symlink(dataFolder() / (std::string(name) + ".bad"))) << name;
    }
    // The call is in a journal of the telephone's own.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dataFolder() / "journal.dat")));
    const auto journal =
        korvane::testing::runCommand("'" + std::string(KORVANE_BIN_DIR) + "/kvdb' dump journal '" +
                                     (dataFolder() / "journal.dat").string() + "' 2>&1");
    EXPECT_NE(journal.text.find("1 records"), std::string::npos) << journal.text;
    EXPECT_NE(journal.text.find("5550100"), std::string::npos) << journal.text;
}

// The settings store as a link to a store of the user's elsewhere: it is read, and the stop's
// save puts a file of the telephone's own in the link's place; the target keeps its bytes.
TEST_F(KvDaemonFilesTest, ASettingsStoreLinkIsReplacedNotWrittenThrough) {
    const fs::path elsewhere = folder.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(configFolder());
    const fs::path store = configFolder() / "HKEY_CURRENT_USER.kvreg";
    const auto set = korvane::testing::runCommand(
        environmentText() + " '" + KORVANE_BIN_DIR +
        "/kvreg' set 'Software\\Dravenholt Software\\Korvane 2\\Settings' Errors2Disk dword 0 "
        "2>&1");
    ASSERT_EQ(set.status, 0) << set.text;
    fs::rename(store, elsewhere / "settings.kvreg");
    fs::create_symlink(elsewhere / "settings.kvreg", store);
    const std::string before = korvane::testing::TempFolder::read(elsewhere / "settings.kvreg");

    const auto [stopped, status] = startAndStop();
    EXPECT_EQ(stopped, "kvdaemon: stopped; data and settings saved");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(korvane::testing::TempFolder::read(elsewhere / "settings.kvreg"), before);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store)));
}

// The stop saves the settings as one change of the store: the first stop after fresh
// settings once wrote the whole store anew, flushed to the disk, for each of its hundred
// values.
TEST_F(KvDaemonFilesTest, TheStopWritesTheSettingsStoreOnce) {
    const fs::path store = configFolder() / "HKEY_CURRENT_USER.kvreg";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run == 1 ? "the first stop, after fresh settings" : "the next stop");
        std::vector<std::string> environment = folder.environment();
        environment.push_back("KORVANE_HALT_AT_SAVE_STEP=0");  // every save step printed
        ChildProcess daemon({std::string(KORVANE_BIN_DIR) + "/kvdaemon"}, environment);
        std::string passed;
        ASSERT_TRUE(lineOrPassedWith(daemon, "kvdaemon: started (0)", &passed)) << passed;
        daemon.signal(SIGTERM);
        ASSERT_TRUE(lineOrPassedWith(daemon, "signal 15, stopping", &passed)) << passed;
        std::string stopping;
        const auto stopped = lineOrPassedWith(daemon, "kvdaemon: stopped", &stopping);
        EXPECT_EQ(stopped.value_or(""), "kvdaemon: stopped; data and settings saved");
        EXPECT_EQ(::korvane::testing::endsWithin(daemon, "the end of daemon"), 0);
        std::size_t storeSaves = 0;
        const std::string renamed = "renamed \"" + store.string() + "\"";
        for (std::size_t at = stopping.find(renamed); at != std::string::npos;
             at = stopping.find(renamed, at + 1)) {
            ++storeSaves;
        }
        EXPECT_LE(storeSaves, 1u) << stopping.substr(0, 3000);
        if (run == 1) {
            EXPECT_EQ(storeSaves, 1u);
        }
    }
}

// A damaged settings store is reported at the start (not first as "Registry-Fehler 1009" at
// the stop), kept under a name of its own, and replaced by the defaults, which are saved.
TEST_F(KvDaemonFilesTest, ADamagedSettingsStoreIsReportedAtTheStartAndReplaced) {
    fs::create_directories(configFolder());
    const fs::path store = configFolder() / "HKEY_CURRENT_USER.kvreg";
    writeFile(store, "KVRG, and then nothing that fits");
    auto daemon = start();
    std::string passed;
    const auto report = lineOrPassedWith(*daemon, "ist besch\u00e4digt", &passed);
    ASSERT_TRUE(report) << passed;
    EXPECT_NE(report->find("WM_DAEMON_ERROR"), std::string::npos) << *report;
    EXPECT_NE(report->find(store.string() + ".bad"), std::string::npos) << *report;
    EXPECT_EQ(passed.find("kvdaemon: started"), std::string::npos) << "reported after the start";
    ASSERT_TRUE(lineOrPassedWith(*daemon, "kvdaemon: started (0)", &passed)) << passed;
    daemon->signal(SIGTERM);
    EXPECT_TRUE(lineOrPassedWith(*daemon, "kvdaemon: stopped; data and settings saved", &passed))
        << passed;
    EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 0);
    EXPECT_EQ(korvane::testing::TempFolder::read(store.string() + ".bad"),
              "KVRG, and then nothing that fits");
    // The store holds the settings now: a second start says nothing about it.
    auto again = start();
    std::string second;
    ASSERT_TRUE(lineOrPassedWith(*again, "kvdaemon: started (0)", &second)) << second;
    EXPECT_EQ(second.find("Settings"), std::string::npos) << second;
    again->signal(SIGTERM);
    EXPECT_TRUE(lineOrPassedWith(*again, "kvdaemon: stopped; data and settings saved"));
    // Killed on its way out, it could leave the CAPI library's lock taken for the simulator.
    EXPECT_EQ(::korvane::testing::endsWithin(*again, "the end of the second daemon"), 0);
}

// "saved" only after a save that worked: with the settings and data folders gone and files
// in their place, the stop says what was not saved and ends with status 3.
TEST_F(KvDaemonFilesTest, AStopThatCannotSaveDoesNotSayItSaved) {
    auto daemon = start();
    std::string passed;
    ASSERT_TRUE(lineOrPassedWith(*daemon, "kvdaemon: started (0)", &passed)) << passed;
    for (const fs::path& gone : {configFolder(), dataFolder()}) {
        fs::remove_all(gone);
        writeFile(gone, "a file where the folder was");
    }
    daemon->signal(SIGTERM);
    const auto stopped = lineOrPassedWith(*daemon, "kvdaemon: stopped", &passed);
    ASSERT_TRUE(stopped) << passed;
    EXPECT_EQ(stopped->find("saved;"), std::string::npos) << *stopped;
    EXPECT_NE(stopped->find("NOT everything was saved"), std::string::npos) << *stopped;
    EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of daemon"), 3);
    EXPECT_EQ(passed.find("data and settings saved"), std::string::npos) << passed;
}

// A runtime folder that another user made first stops the start, rightly; the message says
// whose it is and what to do, not that the channel is busy.
TEST_F(KvDaemonFilesTest, ARuntimeFolderOfAnotherUserIsNamedAsSuch) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    const fs::path run = folder.path() / "run" / "korvane";
    fs::create_directories(run);
    ASSERT_EQ(::chown(run.c_str(), 54321, 54321), 0);
    const auto result = korvane::testing::runKvdaemon(folder.environment(), "");
    EXPECT_EQ(result.status, 1) << result.text;
    EXPECT_NE(result.text.find("\"" + run.string() +
                               "\" geh\u00f6rt dem Benutzer mit der Kennung 54321, nicht Ihnen"),
              std::string::npos)
        << result.text;
    EXPECT_NE(result.text.find("setzen Sie XDG_RUNTIME_DIR auf einen privaten Ordner"),
              std::string::npos)
        << result.text;
    EXPECT_EQ(result.text.find("belegt"), std::string::npos) << result.text;
}

}  // namespace
