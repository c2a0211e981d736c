// A call recorder whose disk fills: the recording stops taking sound, says why (ENOSPC), and
// its file keeps a true header: a WAV file claims exactly the whole sample frames it holds
// (python3's wave module reads them all), an MP3 file ends with its last whole frame (mpg123
// decodes it without a complaint). The disk is a tiny tmpfs in a child process's own mount
// namespace (tests/support/tiny_disk.h).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/recorder/alaw_mix_stream.h"
#include "tests/audio/audio_files.h"
#include "tests/support/tiny_disk.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;

// Records both sides of a call in blocks of 20 ms into `file` until the recorder reports a
// write it could not make (at most `blocks`); then closes it and copies it to `copy`.
// "<error> <closed> <error after close>".
std::string recordUntilFull(const fs::path& file, bool mp3, const fs::path& copy, int blocks) {
    std::vector<std::uint8_t> block(160);
    TAlawMixStream recorder(file.string(), mp3, TAlawMixStream::kModeStereo);
    for (int b = 0; b < blocks && recorder.WriteError() == 0; ++b) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<std::uint8_t>(0x55 ^ ((b * 160 + i) * 29));
        }
        recorder.WriteSide(1, block.data(), static_cast<int>(block.size()));
        recorder.WriteSide(2, block.data(), static_cast<int>(block.size()));
    }
    const int error = recorder.WriteError();
    const bool closed = recorder.Close();
    std::error_code ignored;
    fs::copy_file(recorder.FileName(), copy, ignored);
    return std::to_string(error) + " " + std::to_string(closed) + " " +
           std::to_string(recorder.WriteError());
}

TEST(FullDisk, AWaveRecordingStopsWithATrueHeader) {
    testing::TempDir dir;
    fs::create_directories(dir / "disk");
    const fs::path copy = dir / "call.wav";
    const testing::TinyDiskRun result = testing::runOnTinyDisk(
        dir / "disk", 128 * 1024, 20 * 1024,
        [&] { return recordUntilFull(dir / "disk" / "call.wav", false, copy, 5000); });
    if (!result.ran) {
        GTEST_SKIP() << "no disk of its own can be mounted here: " << result.text;
    }
    EXPECT_EQ(result.text, std::to_string(ENOSPC) + " 0 " + std::to_string(ENOSPC));
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_GT(fs::file_size(copy), 46u + 4096u);
    EXPECT_EQ((fs::file_size(copy) - 46) % 4, 0u);
    // Every frame the header claims is there, and the data chunk ends with the file.
    EXPECT_EQ(run("python3 -c \"import os, sys, wave; w = wave.open(sys.argv[1]); "
                  "n = w.getnframes(); "
                  "sys.exit(len(w.readframes(n)) != 4 * n or os.path.getsize(sys.argv[1]) != "
                  "46 + 4 * n)\" " +
                  quoted(copy.string())),
              0);
}

TEST(FullDisk, AnMp3RecordingStopsWithItsLastWholeFrame) {
    KORVANE_REQUIRE_LAME();
    if (!testing::haveTool("mpg123")) {
        GTEST_SKIP() << "mpg123 is not installed (scripts/install-deps)";
    }
    testing::TempDir dir;
    fs::create_directories(dir / "disk");
    const fs::path copy = dir / "call.mp3";
    const testing::TinyDiskRun result = testing::runOnTinyDisk(
        dir / "disk", 128 * 1024, 6 * 1024,
        [&] { return recordUntilFull(dir / "disk" / "call.mp3", true, copy, 5000); });
    if (!result.ran) {
        GTEST_SKIP() << "no disk of its own can be mounted here: " << result.text;
    }
    EXPECT_EQ(result.text, std::to_string(ENOSPC) + " 0 " + std::to_string(ENOSPC));
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_GT(fs::file_size(copy), 1024u);
    EXPECT_EQ(run("test -z \"$(mpg123 -q -t " + quoted(copy.string()) + " 2>&1)\""), 0);
}

}  // namespace
}  // namespace korvane
