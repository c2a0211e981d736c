// kvdaemon's recordings when their disk is full or fills, when a caller's name is long, and
// when the telephone is killed while it records. The user is told at once, in the program's
// language, that a call is not recorded or that its recording stopped and why (the disk is
// full); the call goes on and is journaled. A recording's file then holds what the disk took,
// and its header says exactly that (python3's wave module reads a WAV, mpg123 decodes an
// MP3). A name of hundreds of characters makes a file name the file system takes. After
// kill -9 during a recording, the next start brings the header up to the data, and leaves
// every other file alone.
//
// The program runs in a mount namespace of its own (tests/support/private_shm.sh), where a
// test mounts a tiny tmpfs of its own as the recordings' folder, and where the kill of a
// CAPI program leaves no lock for others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/records/call_log_records.h"
#include "foundation/records/phone_book_records.h"
#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/support/run_command.h"
#include "tests/tools/isdnsim/sim_process.h"
#include "tests/tools/kvdaemon/command_reply.h"
#include "tests/tools/kvdaemon/user_folders.h"

namespace {

namespace fs = std::filesystem;
using korvane::testing::ChildProcess;

// Party 100 answers and sends a tone for as long as the call lasts.
const char* const kRecordingNetwork = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal

[party 100]
script = alert; answer; tone 425
)";

constexpr int kLineConnected = 5;

bool inMountNamespaceOfOwn() {
    const char* value = std::getenv("KORVANE_PRIVATE_SHM");
    return value != nullptr && std::string(value) == "1";
}

// What python3's wave module reads of a WAV file, and what the file holds: the frames its
// header claims, the frames wave reads, the whole frames from the data chunk to the end of
// the file, the channels and the rate ("claimed read held channels rate").
struct WaveTruth {
    long claimed = -1, read = -1, held = -1, channels = -1, rate = -1;
    std::string text;
};
WaveTruth waveTruth(const fs::path& file) {
    const char* script = R"(
import os, struct, sys, wave
path = sys.argv[1]
w = wave.open(path)
size = w.getsampwidth() * w.getnchannels()
read = len(w.readframes(w.getnframes())) // size
with open(path, 'rb') as f:
    f.seek(12)
    while True:
        head = f.read(8)
        if len(head) < 8:
            sys.exit('no data chunk')
        name, length = struct.unpack('<4sI', head)
        if name == b'data':
            break
        f.seek(length + (length & 1), 1)
    start = f.tell()
print(w.getnframes(), read, (os.path.getsize(path) - start) // size, w.getnchannels(),
      w.getframerate())
)";
    const auto out = korvane::testing::runCommand("python3 -c \"" + std::string(script) + "\" '" +
                                                  file.string() + "' 2>&1");
    WaveTruth truth;
    truth.text = out.text;
    std::istringstream(out.text) >> truth.claimed >> truth.read >> truth.held >> truth.channels >>
        truth.rate;
    return truth;
}

// The files of a folder whose names end in `extension` (any letter case).
std::vector<fs::path> filesEndingIn(const fs::path& folder, std::string extension) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (name.size() > extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
            out.push_back(entry.path());
        }
    }
    return out;
}

struct LineView {
    int state = -1;
    bool recording = false;
};

class RecordingFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!inMountNamespaceOfOwn()) {
            GTEST_SKIP() << "no mount namespace of its own can be made here (unshare): a test "
                            "cannot mount a full disk, nor kill a CAPI program alone";
        }
        fs::create_directories(recordings());
        setSetting("", "CapiMaxCon", "dword 2");
        setSetting("", "MessageDir", "sz '" + recordings().string() + "'");
    }
    void TearDown() override {
        if (daemon) {
            daemon->signal(SIGCONT);  // one a test stopped to look at its file
            daemon->signal(SIGTERM);
            ::korvane::testing::endsWithin(*daemon, "the end of kvdaemon");
        }
        if (mounted) {
            ::umount2(recordings().c_str(), MNT_DETACH);
        }
    }

    fs::path recordings() const { return folder.path() / "recordings"; }
    fs::path dataFolder() const { return folder.path() / "data" / "Korvane 2"; }

    // One value of the telephone's settings, under "...\Settings" + `key`.
    void setSetting(const std::string& key, const std::string& name, const std::string& value) {
        ASSERT_EQ(folder.setSetting(key, name, value), "");
    }

    // A tmpfs of 256 KiB over the recordings' folder, filled up but for `room` bytes.
    void fillRecordingsDisk(std::size_t room) {
        ASSERT_EQ(::mount("korvane-test-recordings", recordings().c_str(), "tmpfs", 0,
                          "size=256k,mode=0700"),
                  0)
            << std::strerror(errno);
        mounted = true;
        const int fd = ::open((recordings() / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::vector<char> block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const off_t full = ::lseek(fd, 0, SEEK_END);
        ASSERT_EQ(::ftruncate(fd, full > static_cast<off_t>(room) ? full - room : 0), 0);
        ::close(fd);
    }

    void start() {
        daemon = std::make_unique<ChildProcess>(
            std::vector<std::string>{std::string(KORVANE_BIN_DIR) + "/kvdaemon", "--commands"},
            folder.environment());
        ASSERT_TRUE(daemon->waitForLine("kvdaemon: started (0)", 60000));
    }
    std::vector<std::string> command(const std::string& text) {
        return korvane::testing::commandReply(*daemon, text, &printed);
    }
    bool ok(const std::string& text) {
        const auto reply = command(text);
        return !reply.empty() && reply.back().rfind("ok ", 0) == 0;
    }
    std::map<int, LineView> lines() {
        static const std::regex shape(R"(line (\d+) state (\d+) .* recording (\d) machine \d)");
        std::map<int, LineView> out;
        for (const std::string& line : command("lines")) {
            std::smatch m;
            if (std::regex_match(line, m, shape)) {
                out[std::stoi(m[1])] = {std::stoi(m[2]), m[3] == "1"};
            }
        }
        return out;
    }
    // Waits (30 s at most, on the telephone's answers) until `line` is in `state`.
    bool lineInState(int line, int state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (lines()[line].state == state) {
                return true;
            }
        }
        return false;
    }
    // A connected call to party 100: its line.
    int connectedCall() {
        const std::vector<std::string> reply = command("dial 100");
        std::smatch m;
        static const std::regex shape(R"(ok dial \S+: line (\d+))");
        if (reply.empty() || !std::regex_match(reply.back(), m, shape)) {
            ADD_FAILURE() << (reply.empty() ? "" : reply.back());
            return 0;
        }
        const int line = std::stoi(m[1]);
        EXPECT_TRUE(lineInState(line, kLineConnected)) << "the call to 100 connects";
        return line;
    }
    // The first line the telephone printed (now or within 30 s) that holds every one of
    // `parts`; "" when none came.
    std::string printedLine(const std::vector<std::string>& parts) {
        const auto holds = [&](const std::string& line) {
            return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                return line.find(part) != std::string::npos;
            });
        };
        for (const std::string& line : printed) {
            if (holds(line)) {
                return line;
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = daemon->readLine(1000);
            if (line) {
                printed.push_back(*line);
                if (holds(*line)) {
                    return *line;
                }
            }
        }
        return {};
    }
    std::string printedText() const {
        std::string text;
        for (const std::string& line : printed) {
            text += "  " + line + "\n";
        }
        return text;
    }
    void stopSaved() {
        daemon->signal(SIGTERM);
        EXPECT_TRUE(daemon->waitForLine("kvdaemon: stopped", 30000));
        EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of kvdaemon"), 0);
        daemon.reset();
    }
    std::vector<const korvane::TJISDNCallLogData*> journal() {
        journal_ = std::make_unique<korvane::TJISDNCallLogTable>();
        std::vector<const korvane::TJISDNCallLogData*> out;
        journal_->LoadFromFile((dataFolder() / "journal.dat").string());
        for (std::size_t i = 0; i < journal_->RecordCount(); ++i) {
            out.push_back(&static_cast<const korvane::TJISDNCallLogData&>(journal_->GetRecord(i)));
        }
        return out;
    }

    isdnsim::test::SimProcess sim{kRecordingNetwork, true};
    korvane::testing::UserFolders folder{sim.folder()};
    std::unique_ptr<ChildProcess> daemon;
    std::vector<std::string> printed;
    bool mounted = false;
    std::unique_ptr<korvane::TJISDNCallLogTable> journal_;
};

// A recording that cannot start on a full disk is said, with its cause and what to do; the
// call goes on unrecorded and is journaled without a message.
TEST_F(RecordingFilesTest, ARecordingThatCannotStartIsSaidAndTheCallGoesOn) {
    fillRecordingsDisk(0);
    start();
    const int line = connectedCall();
    const std::vector<std::string> reply = command("record " + std::to_string(line) + " on");
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.back().rfind("error record", 0), 0u) << reply.back();
    EXPECT_NE(printedLine({"[Recording] Das Gespr\u00e4ch wird nicht aufgenommen",
                           "Der Datentr\u00e4ger ist voll", recordings().string()}),
              "")
        << printedText();
    // Said once, in the user's language only: no English text of the layer below after it.
    EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                            [](const std::string& printedLine) {
                                return printedLine.find("wird nicht aufgenommen") !=
                                       std::string::npos;
                            }),
              1)
        << printedText();
    for (const std::string& printedLine : printed) {
        EXPECT_EQ(printedLine.find("Error in"), std::string::npos) << printedLine;
    }
    EXPECT_EQ(lines()[line].state, kLineConnected);
    EXPECT_FALSE(lines()[line].recording);
    EXPECT_TRUE(filesEndingIn(recordings(), ".wav").empty());
    ASSERT_TRUE(ok("hangup " + std::to_string(line)));
    ASSERT_TRUE(lineInState(line, 0));
    stopSaved();
    const auto calls = journal();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_GT(calls[0]->Duration, 0);
    EXPECT_TRUE(calls[0]->Message.empty()) << calls[0]->Message.Str();
}

// A disk that fills during a recording ends the recording, not the call, and the user learns
// why; the WAV file's header claims exactly the frames the file holds. The next recording on
// that disk names the full disk as well.
TEST_F(RecordingFilesTest, AFullDiskEndsTheRecordingWithAMessageAndATrueWaveHeader) {
    fillRecordingsDisk(12 * 1024);
    start();
    const int line = connectedCall();
    ASSERT_TRUE(ok("record " + std::to_string(line) + " on"));
    EXPECT_NE(printedLine({"[Recording] Die Aufnahme des Gespr\u00e4chs ist beendet",
                           "Der Datentr\u00e4ger ist voll"}),
              "")
        << printedText();
    EXPECT_EQ(lines()[line].state, kLineConnected);
    EXPECT_FALSE(lines()[line].recording);
    const auto files = filesEndingIn(recordings(), ".wav");
    ASSERT_EQ(files.size(), 1u);
    const WaveTruth truth = waveTruth(files[0]);
    EXPECT_GT(truth.claimed, 0) << truth.text;
    EXPECT_EQ(truth.read, truth.claimed) << truth.text;
    EXPECT_EQ(truth.held, truth.claimed) << truth.text;
    EXPECT_EQ(truth.channels, 2) << truth.text;
    EXPECT_EQ(truth.rate, 8000) << truth.text;

    // The next recording of the call on the same disk.
    printed.clear();
    ASSERT_TRUE(ok("record " + std::to_string(line) + " off"));
    command("record " + std::to_string(line) + " on");  // refused, or stopped at once
    EXPECT_NE(printedLine({"[Recording]", "Der Datentr\u00e4ger ist voll"}), "") << printedText();
    EXPECT_EQ(lines()[line].state, kLineConnected);
    ASSERT_TRUE(ok("hangup " + std::to_string(line)));
    ASSERT_TRUE(lineInState(line, 0));
    stopSaved();
    for (const fs::path& file : filesEndingIn(recordings(), ".wav")) {
        const WaveTruth each = waveTruth(file);
        EXPECT_EQ(each.read, each.claimed) << file << ": " << each.text;
        EXPECT_EQ(each.held, each.claimed) << file << ": " << each.text;
    }
}

// The same for an MP3 recording, in English: the file ends with the last whole frame the
// disk took, and mpg123 decodes it without a complaint.
TEST_F(RecordingFilesTest, AFullDiskEndsAnMp3RecordingWithWholeFrames) {
    setSetting("", "TapeLameMP3Encoding", "dword 1");
    setSetting("\\Windows", "Language", "sz English");
    fillRecordingsDisk(4 * 1024);
    start();
    const int line = connectedCall();
    ASSERT_TRUE(ok("record " + std::to_string(line) + " on"));
    EXPECT_NE(printedLine({"[Recording] The recording of the call has stopped; the call goes on",
                           "The disk is full"}),
              "")
        << printedText();
    EXPECT_EQ(lines()[line].state, kLineConnected);
    const auto files = filesEndingIn(recordings(), ".mp3");
    ASSERT_EQ(files.size(), 1u);
    const auto decoded = korvane::testing::runCommand("mpg123 -q -t '" + files[0].string() +
                                                      "' 2>&1; echo status $?");
    EXPECT_EQ(decoded.text, "status 0\n");
    ASSERT_TRUE(ok("hangup " + std::to_string(line)));
    stopSaved();
}

// A caller's name of 499 characters (the editor takes 500), in a naming convention that puts
// it into the file name: the name is cut to what the file system takes (in UTF-8, never in
// the middle of a character), the recording is made, and the journal names it.
TEST_F(RecordingFilesTest, ALongNameMakesAFileNameTheFileSystemTakes) {
    setSetting("", "TapeNameConvention", "dword 1");
    korvane::TJTelefonbuchTable book;
    auto& entry = static_cast<korvane::TJTelefonbuchData&>(*book.Append());
    std::string name;
    while (name.size() < 499) {
        name +=
            "M\xFC"
            "ller-L\xFC"
            "denscheid ";
    }
    name.resize(499);
    entry.SetName(name);
    entry.SetNumber("100");
    book.PostCurrent();
    fs::create_directories(dataFolder());
    book.SaveToFile((dataFolder() / "adrbook.dat").string());
    start();
    const int line = connectedCall();
    ASSERT_TRUE(ok("record " + std::to_string(line) + " on"));
    EXPECT_TRUE(lines()[line].recording) << printedText();
    ASSERT_TRUE(ok("hangup " + std::to_string(line)));
    ASSERT_TRUE(lineInState(line, 0));
    stopSaved();
    const auto files = filesEndingIn(recordings(), ".wav");
    ASSERT_EQ(files.size(), 1u) << printedText();
    const std::string file = files[0].filename().string();
    EXPECT_LE(file.size(), 255u);
    EXPECT_EQ(file.substr(file.size() - 4), ".WAV");
    EXPECT_NE(file.find("M\xC3\xBCller-L\xC3\xBC"), std::string::npos) << file;
    const auto valid = korvane::testing::runCommand(
        "python3 -c \"import sys; sys.argv[1].encode('utf-8', 'strict')\" '" + file +
        "' 2>&1; echo status $?");
    EXPECT_EQ(valid.text, "status 0\n") << file;
    const WaveTruth truth = waveTruth(files[0]);
    EXPECT_EQ(truth.held, truth.claimed) << truth.text;
    const auto calls = journal();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->Message.Str(), files[0].string());
}

// kill -9 while a call is recorded: the WAV header lags the data the file holds, and the
// next start brings it up to the data. A finished recording and a file that no call of the
// killed telephone names are left as they were.
TEST_F(RecordingFilesTest, TheNextStartMendsTheHeaderOfARecordingCutOffByAKill) {
    start();
    // A finished recording.
    int line = connectedCall();
    ASSERT_TRUE(ok("record " + std::to_string(line) + " on"));
    ASSERT_TRUE(ok("record " + std::to_string(line) + " off"));
    const auto finished = filesEndingIn(recordings(), ".wav");
    ASSERT_EQ(finished.size(), 1u);
    const std::string finishedBytes = korvane::testing::TempFolder::read(finished[0].string());
    const auto finishedTime = fs::last_write_time(finished[0]);
    ASSERT_TRUE(ok("hangup " + std::to_string(line)));
    ASSERT_TRUE(lineInState(line, 0));

    line = connectedCall();
    ASSERT_TRUE(ok("record " + std::to_string(line) + " on"));
    fs::path cut;
    for (const fs::path& file : filesEndingIn(recordings(), ".wav")) {
        if (file != finished[0]) {
            cut = file;
        }
    }
    ASSERT_FALSE(cut.empty());
    // Stopped where the file holds more than its header tells (the header is brought up to
    // date every two seconds of sound), and killed there: it runs until its file has grown,
    // and is stopped to look.
    WaveTruth before;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto size = fs::file_size(cut);
        const auto grown = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fs::file_size(cut) == size && std::chrono::steady_clock::now() < grown) {
            daemon->readLine(50);
        }
        daemon->signal(SIGSTOP);
        before = waveTruth(cut);
        if (before.held > before.claimed && before.claimed > 0) {
            break;
        }
        daemon->signal(SIGCONT);
    }
    ASSERT_GT(before.held, before.claimed) << before.text;
    daemon->signal(SIGKILL);
    EXPECT_EQ(::korvane::testing::endsWithin(*daemon, "the end of the killed kvdaemon"), -1);
    daemon.reset();
    // A file that no call names, cut off in the same way.
    const fs::path stranger = recordings() / "fremd.WAV";
    fs::copy_file(cut, stranger);
    const std::string strangerBytes = korvane::testing::TempFolder::read(stranger.string());

    start();
    const WaveTruth after = waveTruth(cut);
    EXPECT_EQ(after.claimed, before.held) << after.text;
    EXPECT_EQ(after.read, after.claimed) << after.text;
    EXPECT_EQ(after.held, after.claimed) << after.text;
    EXPECT_EQ(korvane::testing::TempFolder::read(finished[0].string()), finishedBytes);
    EXPECT_EQ(fs::last_write_time(finished[0]), finishedTime);
    EXPECT_EQ(korvane::testing::TempFolder::read(stranger.string()), strangerBytes);
    stopSaved();
    const auto calls = journal();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]->Message.Str(), cut.string());
}

}  // namespace
