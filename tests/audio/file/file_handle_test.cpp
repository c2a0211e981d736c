// The writers of recordings never remove or damage what they did not create: a target path
// that is a folder, a FIFO, a device behind a link or a file that stood there before stays,
// and only a file the writer made itself is removed when writing it fails.

#include "audio/file/file_handle.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "audio/codec/lame_interface.h"
#include "audio/file/file_open_error.h"
#include "audio/file/pcm_to_mp3_stream.h"
#include "audio/file/wave_stream.h"
#include "tests/audio/audio_files.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Runs write in a child process in which no file can grow (every write to a regular file
// fails, as on a full disk); the child reports through its exit code whether write threw.
// A write that hangs (a FIFO without a reader) is ended after a while and counts as a
// failure of the test.
enum class ChildResult { Threw, Returned, Hung };
ChildResult runWithoutDiskSpace(const std::function<void()>& write) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
        alarm(20);
        try {
            write();
        } catch (const EFOpenError&) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        return ChildResult::Hung;
    }
    return WEXITSTATUS(status) == 1 ? ChildResult::Threw : ChildResult::Returned;
}

// What stands at a path, in words: "nothing", "file", "folder", "FIFO", "link to ...".
std::string standingAt(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    switch (status.type()) {
        case fs::file_type::regular:
            return "file";
        case fs::file_type::directory:
            return "folder";
        case fs::file_type::fifo:
            return "FIFO";
        case fs::file_type::symlink:
            return "link to " + fs::read_symlink(path).string();
        case fs::file_type::not_found:
            return "nothing";
        default:
            return "something else";
    }
}

struct Target {
    const char* name;
    std::function<void(const TempDir&, const std::string&)> make;
};

const Target kForeignTargets[] = {
    {"a file that stood there",
     [](const TempDir& dir, const std::string& path) {
         dir.write(fs::path(path).filename(), "old");
     }},
    {"a link to a file",
     [](const TempDir& dir, const std::string& path) {
         fs::create_symlink(dir.write("linked.wav", "old"), path);
     }},
    {"a link to a device that refuses every write",
     [](const TempDir&, const std::string& path) { fs::create_symlink("/dev/full", path); }},
    {"a FIFO",
     [](const TempDir&, const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
    {"a folder", [](const TempDir&, const std::string& path) { fs::create_directory(path); }},
};

void openWave(const std::string& path) {
    TWaveStream stream;
    stream.OpenWrite(path, 0, WaveFormats[2]);
}

TEST(FileHandle, FailingWaveWriterRemovesOnlyWhatItCreated) {
    for (const Target& target : kForeignTargets) {
        TempDir dir;
        const std::string path = dir.file("rec.wav");
        target.make(dir, path);
        const std::string before = standingAt(path);
        EXPECT_EQ(runWithoutDiskSpace([&] { openWave(path); }), ChildResult::Threw) << target.name;
        EXPECT_EQ(standingAt(path), before) << target.name;
    }
    TempDir dir;
    EXPECT_EQ(runWithoutDiskSpace([&] { openWave(dir.file("new.wav")); }), ChildResult::Threw);
    EXPECT_EQ(standingAt(dir.file("new.wav")), "nothing") << "the file the writer made is removed";
}

TEST(FileHandle, RefusedMp3RecordingRemovesOnlyWhatItCreated) {
    if (!LameEncoderAvailable()) {
        GTEST_SKIP() << "libmp3lame.so.0 is not installed (scripts/install-deps)";
    }
    // The encoder takes no 8-bit sound: the stream is refused after its target was chosen.
    const WaveFormatEx eightBit = PcmWaveFormat(8000, 8, 1);
    for (const Target& target : kForeignTargets) {
        TempDir dir;
        const std::string path = dir.file("rec.mp3");
        target.make(dir, path);
        const std::string before = standingAt(path);
        const auto open = [&] {
            TPCMToMP3Stream mp3;
            mp3.Open(path, eightBit);
        };
        EXPECT_EQ(runWithoutDiskSpace(open), ChildResult::Threw) << target.name;
        EXPECT_EQ(standingAt(path), before) << target.name;
        if (std::string(target.name) == "a file that stood there") {
            EXPECT_EQ(TempDir::read(path), "old") << "a refused format leaves the file as it was";
        }
    }
}

TEST(FileHandle, CreateRefusesWhatIsNoRegularFile) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_directory(dir.file("folder"));
    struct Case {
        std::string path;
        int error;
    };
    for (const Case& c : {Case{dir.file("fifo"), EISDIR}, Case{dir.file("folder"), EISDIR},
                          Case{dir.file("missing/x.wav"), ENOENT}}) {
        FileHandle file;
        errno = 0;
        EXPECT_FALSE(file.create(c.path)) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }

    // An existing file is emptied and written, and never removed by the writer.
    dir.write("old.wav", "old content");
    FileHandle file;
    ASSERT_TRUE(file.create(dir.file("old.wav")));
    ASSERT_TRUE(file.write("new", 3));
    file.closeAndRemoveIfCreated();
    EXPECT_EQ(TempDir::read(dir.file("old.wav")), "new");

    // A file that the writer made, but that was replaced meanwhile, stays.
    ASSERT_TRUE(file.create(dir.file("made.wav")));
    fs::rename(dir.file("made.wav"), dir.file("moved.wav"));
    dir.write("made.wav", "someone else's");
    file.closeAndRemoveIfCreated();
    EXPECT_EQ(TempDir::read(dir.file("made.wav")), "someone else's");
}

}  // namespace
}  // namespace korvane
