#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audio/codec/lame_coder.h"
#include "audio/codec/lame_interface.h"
#include "audio/file/lame_stream.h"
#include "audio/file/pcm_to_mp3_stream.h"
#include "tests/audio/audio_files.h"

namespace korvane {
namespace {

using testing::LameLibraryOverride;
using testing::quoted;
using testing::readBytes;
using testing::run;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

#define KORVANE_REQUIRE_LAME()                                                         \
    do {                                                                               \
        if (!LameEncoderAvailable()) {                                                 \
            GTEST_SKIP() << "libmp3lame.so.0 is not installed (scripts/install-deps)"; \
        }                                                                              \
    } while (0)

std::vector<std::int16_t> sine(int rate, int channels, double seconds) {
    const int frames = static_cast<int>(rate * seconds);
    std::vector<std::int16_t> pcm;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; ++c) {
            pcm.push_back(c == 0 ? v : static_cast<std::int16_t>(-v));
        }
    }
    return pcm;
}

std::string writeMp3(const TempDir& dir, const std::string& name, const WaveFormatEx& format,
                     double seconds) {
    const std::string path = dir.file(name);
    TPCMToMP3Stream stream;
    stream.Open(path, format);
    const std::vector<std::int16_t> pcm =
        sine(static_cast<int>(format.nSamplesPerSec), format.nChannels, seconds);
    // In 20 ms blocks, as the recorders deliver.
    const int block = static_cast<int>(format.nAvgBytesPerSec / 50);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
    const int total = static_cast<int>(pcm.size() * 2);
    for (int at = 0; at < total; at += block) {
        int done = 0;
        const int n = std::min(block, total - at);
        stream.Write(bytes + at, n, done);
        EXPECT_EQ(done, n);
    }
    EXPECT_TRUE(stream.Close());
    return path;
}

// The fields of the first MPEG audio frame header in the file.
struct FrameHeader {
    int version;  // bits 20-19: 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    int layer;    // bits 18-17: 1 Layer III
    bool crc;     // protection bit 16 is 0 when a CRC follows
    int bitrateIndex;
    int rateIndex;
    int channelMode;  // 0 stereo, 3 mono
};
FrameHeader firstFrame(const Bytes& file) {
    for (std::size_t i = 0; i + 4 <= file.size(); ++i) {
        if (file[i] == 0xFF && (file[i + 1] & 0xE0) == 0xE0) {
            const std::uint32_t h =
                (file[i] << 24) | (file[i + 1] << 16) | (file[i + 2] << 8) | file[i + 3];
            return {static_cast<int>((h >> 19) & 3),
                    static_cast<int>((h >> 17) & 3),
                    ((h >> 16) & 1) == 0,
                    static_cast<int>((h >> 12) & 15),
                    static_cast<int>((h >> 10) & 3),
                    static_cast<int>((h >> 6) & 3)};
        }
    }
    ADD_FAILURE() << "no MPEG frame header";
    return {};
}

TEST(Lame, RecordingsAreMpeg25LayerThreeWithCrcAndConstantRate) {
    KORVANE_REQUIRE_LAME();
    TempDir dir;
    struct Case {
        int format;
        int bitrateIndex;  // MPEG-2.5 Layer III: 2 = 16 kbit/s, 3 = 24 kbit/s
        int channelMode;
        bool infoTag;  // a 16 kbit/s mono frame (144 bytes) has no room for the tag
    };
    for (const Case& c : {Case{2, 2, 3, false}, Case{6, 3, 0, true}}) {
        const Bytes file = readBytes(writeMp3(dir, "r.mp3", WaveFormats[c.format], 1.0));
        const FrameHeader h = firstFrame(file);
        EXPECT_EQ(h.version, 0) << "MPEG-2.5 at 8 kHz";
        EXPECT_EQ(h.layer, 1);
        EXPECT_TRUE(h.crc);
        EXPECT_EQ(h.rateIndex, 2) << "8000 Hz";
        EXPECT_EQ(h.bitrateIndex, c.bitrateIndex);
        EXPECT_EQ(h.channelMode, c.channelMode);
        const std::string text(file.begin(), file.end());
        EXPECT_EQ(text.find("Xing"), std::string::npos) << "no VBR header";
        // The constant-rate info tag (encoder delay and padding) sits in the first frame.
        const std::size_t tag = text.find("Info");
        if (!c.infoTag) {
            EXPECT_EQ(tag, std::string::npos);
            continue;
        }
        ASSERT_NE(tag, std::string::npos) << "no info tag";
        EXPECT_LT(tag, 64u);
        EXPECT_NE(text.find("LAME", tag), std::string::npos) << "the tag's encoder block";
    }
}

TEST(Lame, Mpg123DecodesOurMp3ToTheRightDuration) {
    KORVANE_REQUIRE_LAME();
    KORVANE_REQUIRE_TOOL("mpg123");
    TempDir dir;
    for (int format : {2, 6}) {
        const std::string mp3 = writeMp3(dir, "d.mp3", WaveFormats[format], 3.0);
        const std::string raw = dir.file("d.raw");
        ASSERT_EQ(run("mpg123 -q -s " + quoted(mp3) + " > " + quoted(raw)), 0);
        const double channels = WaveFormats[format].nChannels;
        const double seconds = static_cast<double>(readBytes(raw).size()) / (2 * channels * 8000);
        // The encoder adds its delay and pads the last frame: at most a few frames of 72 ms.
        EXPECT_NEAR(seconds, 3.0, 0.2) << "format " << format;
        EXPECT_GE(seconds, 3.0);
    }
}

std::size_t mpg123Samples(const std::string& mp3, const std::string& raw, int channels) {
    EXPECT_EQ(run("mpg123 -q -s " + quoted(mp3) + " > " + quoted(raw)), 0) << mp3;
    return readBytes(raw).size() / (2 * static_cast<std::size_t>(channels));
}

TEST(Lame, Mpg123DecodesExactlyTheSamplesThatWereEncoded) {
    KORVANE_REQUIRE_LAME();
    KORVANE_REQUIRE_TOOL("mpg123");
    TempDir dir;
    // The stereo recording, whose first frame carries the info tag. Lengths that end inside
    // a frame, on a frame boundary and after less than one frame.
    const WaveFormatEx& format = WaveFormats[6];
    for (const double seconds : {2.0 + 333 / 8000.0, 576 * 20 / 8000.0, 100 / 8000.0}) {
        const std::size_t samples = sine(8000, 1, seconds).size();
        const std::string mp3 = writeMp3(dir, "n.mp3", format, seconds);
        EXPECT_EQ(mpg123Samples(mp3, dir.file("n.raw"), format.nChannels), samples)
            << samples << " samples";
    }
}

TEST(Lame, AFileNotFinishedKeepsThePlaceholderFrameAndStillDecodes) {
    KORVANE_REQUIRE_LAME();
    KORVANE_REQUIRE_TOOL("mpg123");
    TempDir dir;
    const std::string mp3 = dir.file("cut.mp3");
    TPCMToMP3Stream stream;
    stream.Open(mp3, WaveFormats[6]);
    const std::vector<std::int16_t> pcm = sine(8000, 2, 2.0);
    int done = 0;
    stream.Write(pcm.data(), static_cast<int>(pcm.size() * 2), done);
    // What a process that dies now leaves behind.
    const std::string cut = dir.file("copy.mp3");
    std::filesystem::copy_file(mp3, cut);
    ASSERT_TRUE(stream.Close());
    const Bytes copy = readBytes(cut);
    ASSERT_GE(copy.size(), 2u);
    EXPECT_TRUE(copy[0] == 0xFF && (copy[1] & 0xE0) == 0xE0) << "the placeholder frame";
    const std::size_t decoded = mpg123Samples(cut, dir.file("cut.raw"), 2);
    EXPECT_GT(decoded, 8000u) << "the frames written before the end decode";
    // The blank placeholder may decode as one frame of silence; the encoder's delay comes
    // on top of what has been written so far.
    EXPECT_LE(decoded, pcm.size() / 2 + 1152) << decoded;
}

TEST(Lame, WriteReportsThePcmBytesEncodedAndIgnoresAnOddByte) {
    KORVANE_REQUIRE_LAME();
    TempDir dir;
    TLameStream stream(dir.file("o.mp3"));
    const std::vector<std::int16_t> pcm = sine(44100, 2, 0.1);
    int used = -1;
    stream.Write(pcm.data(), 1001, &used);
    EXPECT_EQ(used, 1000);
    stream.Write(pcm.data(), 1, &used);
    EXPECT_EQ(used, 0);
    EXPECT_THROW(stream.Read(nullptr, 0), EStreamError);
    EXPECT_TRUE(stream.Finish());
}

TEST(Lame, CoderProperties) {
    TLameCoder coder;
    EXPECT_EQ(coder.SampleRate(), 44100);
    EXPECT_EQ(coder.Bitrate(), 128);
    EXPECT_EQ(coder.MaxBitrate(), 320);
    EXPECT_TRUE(coder.CRC());
    EXPECT_EQ(coder.Mode(), TLameMode::STEREO);
    EXPECT_EQ(coder.Quality(), MPEG_QUALITY::NORMAL_QUALITY);
    EXPECT_EQ(coder.VBRQuality(), 4);
    EXPECT_EQ(coder.DefaultExt(), ".mp3");
    coder.SetEnableVBR(true);
    EXPECT_TRUE(coder.WriteVBRHeader());
    coder.SetEnableVBR(false);
    EXPECT_FALSE(coder.WriteVBRHeader());
    coder.SetInputFiles({"/rec/a.wav", "b.wav"});
    EXPECT_EQ(coder.OutputFiles(), (std::vector<std::string>{"/rec/a.mp3", "b.mp3"}));

    TLameCoder other;
    other.SetBitrate(16);
    other.SetMode(TLameMode::MONO);
    coder.Assign(other);
    EXPECT_EQ(coder.Bitrate(), 16);
    EXPECT_EQ(coder.Mode(), TLameMode::MONO);
}

TEST(Lame, LibraryVersionAndPath) {
    KORVANE_REQUIRE_LAME();
    TLame_EncDllInterface library;
    ASSERT_TRUE(library.Load());
    EXPECT_NE(library.DllFileName().find("libmp3lame.so.0"), std::string::npos)
        << library.DllFileName();
    TLameVersion version;
    EXPECT_EQ(version.MajorVersion(), 3);
    EXPECT_EQ(version.DLLMajorVersion(), TLame_EncDllInterface::kInterfaceMajor);
    TLameVersion copy;
    copy.Assign(version);
    EXPECT_EQ(copy.MinorVersion(), version.MinorVersion());
}

TEST(Lame, WithoutTheLibraryEveryCallSaysNotLoaded) {
    LameLibraryOverride hidden("/nonexistent/libmp3lame.so.0");
    EXPECT_FALSE(LameEncoderAvailable());
    TLame_EncDllInterface library;
    EXPECT_FALSE(library.Load());
    EXPECT_NE(library.LoadError().find("/nonexistent/libmp3lame.so.0"), std::string::npos);
    EXPECT_EQ(library.DllFileName(), "");
    std::uint32_t a = 7;
    std::uint32_t b = 7;
    HBE_STREAM stream = 0;
    std::uint8_t out[8];
    EXPECT_EQ(library.InitStream(TBeConfig{}, a, b, stream), kBeErrNotLoaded);
    EXPECT_EQ(library.EncodeChunk(1, 0, nullptr, out, a), kBeErrNotLoaded);
    EXPECT_EQ(library.DeinitStream(1, out, a), kBeErrNotLoaded);
    EXPECT_EQ(library.CloseStream(1), kBeErrNotLoaded);
    TBeVersion version;
    version.byMajorVersion = 9;
    library.Version(version);
    EXPECT_EQ(version.byMajorVersion, 0);

    TempDir dir;
    TPCMToMP3Stream mp3;
    EXPECT_THROW(mp3.Open(dir.file("x.mp3"), WaveFormats[2]), ELameEncoderError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.mp3")));
}

TEST(Lame, BadSettingsAreRefused) {
    KORVANE_REQUIRE_LAME();
    TLame_EncDllInterface library;
    ASSERT_TRUE(library.Load());
    std::uint32_t samples = 0;
    std::uint32_t size = 0;
    HBE_STREAM stream = 0;
    TBeConfig wrongKind;
    wrongKind.dwConfig = 0;
    EXPECT_EQ(library.InitStream(wrongKind, samples, size, stream), BE_ERR_INVALID_FORMAT);
    std::uint8_t out[8];
    std::uint32_t bytes = 0;
    EXPECT_EQ(library.EncodeChunk(999, 0, nullptr, out, bytes), BE_ERR_INVALID_HANDLE);

    TempDir dir;
    TPCMToMP3Stream mp3;
    EXPECT_THROW(mp3.Open(dir.file("x.mp3"), PcmWaveFormat(8000, 8, 1)), ELameEncoderError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.mp3")));
}

}  // namespace
}  // namespace korvane
