#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "audio/codec/lame_coder.h"
#include "audio/codec/lame_interface.h"
#include "audio/codec/mp3_info_tag.h"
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

std::vector<std::int16_t> sineFrames(int rate, int channels, int frames) {
    std::vector<std::int16_t> pcm;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; ++c) {
            pcm.push_back(c == 0 ? v : static_cast<std::int16_t>(-v));
        }
    }
    return pcm;
}

std::vector<std::int16_t> sine(int rate, int channels, double seconds) {
    return sineFrames(rate, channels, static_cast<int>(rate * seconds));
}

// frames: samples per channel.
std::string writeMp3Frames(const TempDir& dir, const std::string& name, const WaveFormatEx& format,
                           int frames) {
    const std::string path = dir.file(name);
    TPCMToMP3Stream stream;
    stream.Open(path, format);
    const std::vector<std::int16_t> pcm =
        sineFrames(static_cast<int>(format.nSamplesPerSec), format.nChannels, frames);
    // In 20 ms blocks of whole samples, as the recorders deliver.
    const int block =
        static_cast<int>(format.nAvgBytesPerSec / 50 / format.nBlockAlign * format.nBlockAlign);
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

std::string writeMp3(const TempDir& dir, const std::string& name, const WaveFormatEx& format,
                     double seconds) {
    return writeMp3Frames(dir, name, format, static_cast<int>(format.nSamplesPerSec * seconds));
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
FrameHeader firstFrame(const Bytes& file, std::size_t from = 0) {
    for (std::size_t i = from; i + 4 <= file.size(); ++i) {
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

TEST(Lame, RecordingsAreMpeg25LayerThreeWithCrcAndConstantRateBehindAnInfoTagFrame) {
    KORVANE_REQUIRE_LAME();
    TempDir dir;
    struct Case {
        int format;
        int bitrateIndex;  // MPEG-2.5 Layer III: 2 = 16 kbit/s, 3 = 24 kbit/s
        int channelMode;
        // The library's tag frame keeps the CRC flag of the stream; ours, written where a
        // 16 kbit/s mono frame (144 bytes) has no room for the library's, has none.
        bool tagCrc;
        std::size_t infoAt;  // behind the header and the side information (9 mono, 17 stereo)
    };
    for (const Case& c : {Case{2, 2, 3, false, 13}, Case{6, 3, 0, true, 21}}) {
        SCOPED_TRACE(c.format);
        const Bytes file = readBytes(writeMp3(dir, "r.mp3", WaveFormats[c.format], 1.0));
        // The tag frame: the stream's version, layer, rate and mode at 24 kbit/s (216 bytes).
        const FrameHeader tag = firstFrame(file);
        EXPECT_EQ(tag.version, 0) << "MPEG-2.5 at 8 kHz";
        EXPECT_EQ(tag.layer, 1);
        EXPECT_EQ(tag.crc, c.tagCrc);
        EXPECT_EQ(tag.rateIndex, 2) << "8000 Hz";
        EXPECT_EQ(tag.bitrateIndex, 3);
        EXPECT_EQ(tag.channelMode, c.channelMode);
        const std::size_t tagBytes = 216;
        ASSERT_GT(file.size(), tagBytes + 4);
        ASSERT_EQ(file[tagBytes], 0xFF) << "the first audio frame follows the tag frame";
        const FrameHeader audio = firstFrame(file, tagBytes);
        EXPECT_EQ(audio.version, 0);
        EXPECT_EQ(audio.layer, 1);
        EXPECT_TRUE(audio.crc);
        EXPECT_EQ(audio.rateIndex, 2);
        EXPECT_EQ(audio.bitrateIndex, c.bitrateIndex);
        EXPECT_EQ(audio.channelMode, c.channelMode);
        const std::string text(file.begin(), file.end());
        EXPECT_EQ(text.find("Xing"), std::string::npos) << "no VBR header";
        EXPECT_EQ(text.find("Info"), c.infoAt) << "the constant-rate info tag";
        EXPECT_EQ(text.find("LAME", c.infoAt), c.infoAt + 120) << "the tag's encoder block";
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

// Every PCM format the MP3 stream takes (the recorders use 8 kHz mono at 16 kbit/s and 8 kHz
// stereo at 24 kbit/s); the mono streams and 44.1 kHz stereo carry our tag frame, 8 kHz
// stereo the library's. Lengths that end inside a frame, on a frame boundary (576 and 1152
// samples a frame) and after less than one frame. mpg123 takes the encoder delay and the
// padding from the tag: it decodes exactly the samples encoded, not one more or less.
TEST(Lame, Mpg123DecodesExactlyTheSamplesThatWereEncoded) {
    KORVANE_REQUIRE_LAME();
    KORVANE_REQUIRE_TOOL("mpg123");
    TempDir dir;
    for (int format = 2; format <= 7; ++format) {
        const int rate = static_cast<int>(WaveFormats[format].nSamplesPerSec);
        for (const int frames : {2 * rate + 333, 1152 * 10, 100}) {
            const std::string mp3 = writeMp3Frames(dir, "n.mp3", WaveFormats[format], frames);
            EXPECT_EQ(mpg123Samples(mp3, dir.file("n.raw"), WaveFormats[format].nChannels),
                      static_cast<std::size_t>(frames))
                << "format " << format << ", " << frames << " samples";
        }
    }
}

TEST(Lame, AFileNotFinishedKeepsThePlaceholderFrameAndStillDecodes) {
    KORVANE_REQUIRE_LAME();
    KORVANE_REQUIRE_TOOL("mpg123");
    TempDir dir;
    // Mono with our placeholder, stereo with the library's.
    for (const int format : {2, 6}) {
        SCOPED_TRACE(format);
        const int channels = WaveFormats[format].nChannels;
        const std::string mp3 = dir.file("cut.mp3");
        TPCMToMP3Stream stream;
        stream.Open(mp3, WaveFormats[format]);
        const std::vector<std::int16_t> pcm = sine(8000, channels, 2.0);
        int done = 0;
        stream.Write(pcm.data(), static_cast<int>(pcm.size() * 2), done);
        // What a process that dies now leaves behind.
        const std::string cut = dir.file("copy.mp3");
        std::filesystem::remove(cut);
        std::filesystem::copy_file(mp3, cut);
        ASSERT_TRUE(stream.Close());
        const Bytes copy = readBytes(cut);
        ASSERT_GE(copy.size(), 2u);
        EXPECT_TRUE(copy[0] == 0xFF && (copy[1] & 0xE0) == 0xE0) << "the placeholder frame";
        const std::string text(copy.begin(), copy.end());
        EXPECT_EQ(text.find("Info"), std::string::npos) << "the placeholder is blank";
        const std::size_t decoded = mpg123Samples(cut, dir.file("cut.raw"), channels);
        EXPECT_GT(decoded, 8000u) << "the frames written before the end decode";
        // The blank placeholder may decode as one frame of silence; the encoder's delay comes
        // on top of what has been written so far.
        EXPECT_LE(decoded, pcm.size() / channels + 1152) << decoded;
    }
}

// python3 with the mutagen package, a reader of MP3 tags we did not write; "" when there is
// none.
std::string pythonWithMutagen() {
    for (const std::string python : {"python3", "/usr/bin/python3"}) {
        if (run(python + " -c 'import mutagen.mp3' >/dev/null 2>&1") == 0) {
            return python;
        }
    }
    return "";
}

// mutagen takes a recording's length from the frame count, the encoder delay and the
// padding in the tag: exactly the samples encoded, a constant bit rate and the encoder.
TEST(Lame, MutagenReadsTheTrueLengthFromTheTag) {
    KORVANE_REQUIRE_LAME();
    const std::string python = pythonWithMutagen();
    if (python.empty()) {
        GTEST_SKIP() << "python3-mutagen is not installed (scripts/install-deps installs it)";
    }
    TempDir dir;
    for (int format = 2; format <= 7; ++format) {
        const int rate = static_cast<int>(WaveFormats[format].nSamplesPerSec);
        const int frames = 3 * rate + 123;
        const std::string mp3 = writeMp3Frames(dir, "t.mp3", WaveFormats[format], frames);
        const std::string out = dir.file("t.txt");
        ASSERT_EQ(run(python +
                      " -c 'import sys, mutagen.mp3 as m; i = m.MP3(sys.argv[1]).info; "
                      "print(round(i.length * i.sample_rate), i.sample_rate, i.channels, "
                      "i.bitrate_mode, i.encoder_info)' " +
                      quoted(mp3) + " > " + quoted(out)),
                  0);
        const Bytes printed = readBytes(out);
        const std::string text(printed.begin(), printed.end());
        const std::string want = std::to_string(frames) + " " + std::to_string(rate) + " " +
                                 std::to_string(WaveFormats[format].nChannels) +
                                 " BitrateMode.CBR LAME";
        EXPECT_EQ(text.substr(0, want.size()), want) << "format " << format << ": " << text;
    }
}

// Our tag frame, filled with what the library's own tag of a stereo recording says, has the
// fields where the library puts them, and both checksums agree with the library's: the music
// CRC over the audio frames and the tag's CRC over the frame up to it.
TEST(Lame, OurInfoTagAgreesWithTheLibrarysOwn) {
    KORVANE_REQUIRE_LAME();
    TempDir dir;
    const Bytes file = readBytes(writeMp3Frames(dir, "s.mp3", WaveFormats[6], 2 * 8000 + 77));
    // The library's tag frame at 24 kbit/s: its Xing block behind the header and the 17
    // bytes of stereo side information, the LAME extension 120 bytes further on.
    constexpr std::size_t kTagBytes = 216;
    constexpr std::size_t kXing = 21;
    constexpr std::size_t kLame = kXing + 120;
    ASSERT_GT(file.size(), kTagBytes);
    const Bytes library(file.begin(), file.begin() + kTagBytes);
    ASSERT_EQ(std::string(library.begin() + kXing, library.begin() + kXing + 4), "Info");
    const std::span<const std::uint8_t> audio(file.data() + kTagBytes, file.size() - kTagBytes);
    const auto be = [&](std::size_t at, std::size_t bytes) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            v = (v << 8) | library[at + i];
        }
        return v;
    };
    const std::optional<Mp3FrameHeader> header = ParseMp3FrameHeader(audio);
    ASSERT_TRUE(header.has_value());
    Mp3InfoTagFields fields;
    fields.frames = be(kXing + 8, 4);
    fields.audioBytes = audio.size();
    fields.musicCrc = Mp3TagCrc(audio);
    fields.encoderDelay = static_cast<int>(be(kLame + 21, 3) >> 12);
    fields.padding = static_cast<int>(be(kLame + 21, 3) & 0xFFF);
    fields.encoder = std::string(library.begin() + kLame, library.begin() + kLame + 9);
    EXPECT_EQ(fields.musicCrc, be(kLame + 32, 2)) << "the music CRC";
    EXPECT_EQ(Mp3TagCrc({library.data(), kLame + 34}), be(kLame + 34, 2)) << "the tag's CRC";

    const Bytes ours = Mp3InfoTagFrame(*header, fields);
    ASSERT_EQ(ours.size(), kTagBytes) << "24 kbit/s is the smallest rate that holds the tag";
    EXPECT_EQ(ours[1], library[1] | 1) << "the stream's kind, without CRC";
    EXPECT_EQ(ours[2], library[2]);
    struct Field {
        const char* name;
        std::size_t at;
        std::size_t bytes;
    };
    const Field same[] = {
        {"Info, flags, frame count, byte count", kXing, 16},
        {"encoder", kLame, 9},
        {"tag revision and bitrate method", kLame + 9, 1},
        {"bitrate", kLame + 20, 1},
        {"encoder delay and padding", kLame + 21, 3},
        {"music length and music CRC", kLame + 28, 6},
    };
    for (const Field& f : same) {
        EXPECT_EQ(Bytes(ours.begin() + f.at, ours.begin() + f.at + f.bytes),
                  Bytes(library.begin() + f.at, library.begin() + f.at + f.bytes))
            << f.name;
    }
    EXPECT_EQ(Mp3TagCrc({ours.data(), kLame + 34}), (ours[kLame + 34] << 8) | ours[kLame + 35])
        << "our tag's CRC";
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

// The encoder stream of an MP3 file stream is made once, for the settings the coder has when
// the first samples are written (or the file is finished): settings changed after the stream
// was created count, the defaults when nothing was changed.
TEST(Lame, TheEncoderStreamTakesTheSettingsOfTheFirstWrite) {
    KORVANE_REQUIRE_LAME();
    TempDir dir;
    struct Case {
        const char* name;
        bool mono8k;     // the coder set to 8 kHz mono at 16 kbit/s after the stream was made
        double seconds;  // of PCM written
        int version;     // 3 MPEG-1, 0 MPEG-2.5
        int channelMode;
    };
    const Case cases[] = {
        {"defaults, written", false, 0.5, 3, 0},
        {"defaults, nothing written", false, 0, 3, 0},
        {"changed, written", true, 0.5, 0, 3},
        {"changed, nothing written", true, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("s.mp3");
        {
            TLameStream stream(path);
            int rate = 44100;
            int channels = 2;
            if (c.mono8k) {
                stream.Coder().SetSampleRate(8000);
                stream.Coder().SetMode(TLameMode::MONO);
                stream.Coder().SetBitrate(16);
                rate = 8000;
                channels = 1;
            }
            const std::vector<std::int16_t> pcm = sine(rate, channels, c.seconds);
            stream.Write(pcm.data(), static_cast<int>(pcm.size() * 2));
            ASSERT_TRUE(stream.Finish());
        }
        const Bytes file = readBytes(path);
        const FrameHeader first = firstFrame(file);
        EXPECT_EQ(first.version, c.version);
        EXPECT_EQ(first.channelMode, c.channelMode);
    }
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
