// A recording its writer did not finish (the program was killed) is mended: the WAVE header
// is brought up to the whole sample frames the file holds, an MP3 stream loses a frame cut in
// half. A finished file, a file of another kind and a link are read at most, never written.
#include "audio/file/recording_repair.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/codec/mp3_info_tag.h"
#include "audio/file/riff_wave.h"
#include "audio/recorder/alaw_mix_stream.h"
#include "audio/wave_format.h"
#include "platform/base/bytes.h"
#include "tests/audio/audio_files.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::quoted;
using testing::readBytes;
using testing::run;
using testing::writeBytes;

// A WAVE file as the recorders lay it out: its header claims `claimed` sample bytes, the
// file holds `held` of them (and the pad byte of an odd chunk when `pad`).
Bytes waveFile(const WaveFormatEx& format, std::uint32_t claimed, std::size_t held,
               bool pad = false) {
    Bytes bytes = WaveHeaderBytes(format, claimed);
    for (std::size_t i = 0; i < held; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i * 7));
    }
    if (pad) {
        bytes.push_back(0);
    }
    return bytes;
}

std::uint32_t le32At(const Bytes& bytes, std::size_t offset) {
    return ByteReader(std::span(bytes).subspan(offset, 4), "size").u32();
}

TEST(RecordingRepair, AWaveHeaderIsBroughtUpToTheFramesTheFileHolds) {
    const WaveFormatEx stereo = WaveFormats[6];           // 8 kHz, 16 bits, two channels: 4 a frame
    const WaveFormatEx byte = PcmWaveFormat(8000, 8, 1);  // 8 bits, one channel: 1 a frame
    struct Case {
        const char* what;
        WaveFormatEx format;
        Bytes file;
        TRecordingRepair want;
        std::uint32_t size;  // the sample bytes the header claims afterwards
    };
    const Case cases[] = {
        {"finished", stereo, waveFile(stereo, 4000, 4000), TRecordingRepair::Sound, 4000},
        {"finished, odd, padded", byte, waveFile(byte, 4001, 4001, true), TRecordingRepair::Sound,
         4001},
        {"header behind the data", stereo, waveFile(stereo, 2000, 4000), TRecordingRepair::Mended,
         4000},
        {"last frame cut", stereo, waveFile(stereo, 2000, 4002), TRecordingRepair::Mended, 4000},
        {"sizes never written", stereo, waveFile(stereo, 0, 4000), TRecordingRepair::Mended, 4000},
        {"header ahead of the data", stereo, waveFile(stereo, 8000, 4000), TRecordingRepair::Mended,
         4000},
        {"odd end without its pad", byte, waveFile(byte, 10, 4001), TRecordingRepair::Mended, 4000},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("cut.wav");
        writeBytes(path, c.file);
        const auto written = std::filesystem::last_write_time(path);
        const TRecordingRepairResult result = MendUnfinishedRecording(path);
        EXPECT_EQ(result.Result, c.want) << c.what << ": " << result.Detail;
        const Bytes after = readBytes(path);
        ASSERT_GE(after.size(), DataSizeOffset(c.format) + 4) << c.what;
        EXPECT_EQ(le32At(after, DataSizeOffset(c.format)), c.size) << c.what;
        EXPECT_EQ(le32At(after, kRiffSizeOffset), RiffSizeFor(c.format, c.size)) << c.what;
        EXPECT_EQ(after.size(), WaveHeaderBytes(c.format, 0).size() + c.size + (c.size & 1u))
            << c.what;
        if (c.want == TRecordingRepair::Sound) {
            EXPECT_EQ(after, c.file) << c.what;
            EXPECT_EQ(std::filesystem::last_write_time(path), written) << c.what;
        } else if (testing::haveTool("python3")) {
            // What another program reads of it: every frame the header claims.
            EXPECT_EQ(run("python3 -c \"import sys, wave; w = wave.open(sys.argv[1]); "
                          "n = w.getnframes(); "
                          "sys.exit(len(w.readframes(n)) != n * w.getsampwidth() * "
                          "w.getnchannels())\" " +
                          quoted(path)),
                      0)
                << c.what;
        }
        std::filesystem::remove(path);
    }
}

TEST(RecordingRepair, OtherFilesAndLinksAreLeftAlone) {
    testing::TempDir dir;
    const Bytes lagging = waveFile(WaveFormats[6], 2000, 4000);
    const std::string target = dir.file("target.wav");
    writeBytes(target, lagging);
    const std::string link = dir.file("link.wav");
    std::filesystem::create_symlink(target, link);
    const std::string text = dir.write("notes.wav", "not a recording at all");
    const std::string otherRiff = dir.write("other.wav", std::string("RIFF\x04\0\0\0AVI ", 12));

    EXPECT_EQ(MendUnfinishedRecording(link).Result, TRecordingRepair::Failed);
    EXPECT_EQ(readBytes(target), lagging);
    EXPECT_EQ(MendUnfinishedRecording(text).Result, TRecordingRepair::NotARecording);
    EXPECT_EQ(testing::TempFolder::read(text), "not a recording at all");
    EXPECT_EQ(MendUnfinishedRecording(otherRiff).Result, TRecordingRepair::NotARecording);
    const TRecordingRepairResult missing = MendUnfinishedRecording(dir.file("gone.wav"));
    EXPECT_EQ(missing.Result, TRecordingRepair::Failed);
    EXPECT_EQ(missing.ErrorNumber, ENOENT);
}

// An MP3 recording cut off in the middle of a frame ends with its last whole frame, and an
// outside decoder takes it without a complaint; a whole one stays as it is.
TEST(RecordingRepair, AnMp3StreamLosesAFrameCutInHalf) {
    KORVANE_REQUIRE_LAME();
    if (!testing::haveTool("mpg123")) {
        GTEST_SKIP() << "mpg123 is not installed (scripts/install-deps)";
    }
    testing::TempDir dir;
    const std::string path = dir.file("call.mp3");
    {
        TAlawMixStream recorder(path, true, TAlawMixStream::kModeStereo);
        Bytes alaw(16000);
        for (std::size_t i = 0; i < alaw.size(); ++i) {
            alaw[i] = static_cast<std::uint8_t>(0x55 ^ (i * 13));
        }
        recorder.WriteSide(1, alaw.data(), static_cast<int>(alaw.size()));
        recorder.WriteSide(2, alaw.data(), static_cast<int>(alaw.size()));
    }
    const Bytes whole = readBytes(path);
    ASSERT_GT(whole.size(), 1000u);
    EXPECT_EQ(MendUnfinishedRecording(path).Result, TRecordingRepair::Sound);
    EXPECT_EQ(readBytes(path), whole);

    // The first bytes of a frame follow the whole ones, as a write cut off leaves them.
    std::size_t last = 0;
    for (std::size_t at = 0; at + 4 <= whole.size();) {
        const auto header = ParseMp3FrameHeader(std::span(whole).subspan(at));
        ASSERT_TRUE(header) << "a frame at " << at;
        last = at;
        at += header->FrameBytes() + ((whole[at + 2] >> 1) & 1u);
    }
    Bytes cut = whole;
    cut.insert(cut.end(), whole.begin() + static_cast<std::ptrdiff_t>(last),
               whole.begin() + static_cast<std::ptrdiff_t>(last) + 40);
    writeBytes(path, cut);
    const TRecordingRepairResult result = MendUnfinishedRecording(path);
    EXPECT_EQ(result.Result, TRecordingRepair::Mended) << result.Detail;
    EXPECT_EQ(readBytes(path), whole);
    EXPECT_EQ(run("test -z \"$(mpg123 -q -t " + quoted(path) + " 2>&1)\""), 0);
}

}  // namespace
}  // namespace korvane
