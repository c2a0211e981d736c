/*
 * Checks conversion between wave formats in three ways: which pairs of formats are accepted, which
 * samples a single conversion yields, and how long a WAV file gets when it is written through one.
 * Small helpers build the format headers, and the table of pairs puts each of them to both
 * CanConvert and Open, which must agree. Samples flow only after a successful Open; a manager
 * without one reports zero for everything. The file test lets soxi count the samples, so it is
 * skipped where that tool is missing.
 */
#include "audio/codec/acm.h"

#include <gtest/gtest.h>

#include <bit>

#include "audio/file/acm_stream.h"
#include "audio/file/file_open_error.h"
#include "platform/base/bytes.h"
#include "tests/audio/audio_files.h"

namespace korvane {
namespace {

using testing::quoted;
using testing::TempDir;

// The extra bytes are 2 for the bits, 4 for the value 3, 4 for the sub-format tag and 12 fixed
// ones: 22 together, the default cbSize. A smaller cbSize only declares less, as all 22 bytes are
// still written.
WaveFormatEx extensible(std::uint16_t bits, std::uint16_t channels, std::uint32_t subTag,
                        std::uint16_t cbSize = 22) {
    WaveFormatEx f = PcmWaveFormat(48000, bits, channels);
    f.wFormatTag = kWaveFormatExtensible;
    f.cbSize = cbSize;
    ByteWriter w;
    w.u16(bits).u32(3).u32(subTag);
    for (std::uint8_t b :
         {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
        w.u8(b);
    }
    const std::vector<std::uint8_t> extra = w.take();
    std::copy(extra.begin(), extra.end(), f.extra.begin());
    return f;
}

// Takes the format by value, so the caller's stays unchanged; sizes and rate remain those
// PcmWaveFormat computed.
WaveFormatEx withTag(WaveFormatEx f, std::uint16_t tag) {
    f.wFormatTag = tag;
    return f;
}

TEST(Acm, WhatCanBeConverted) {
    const WaveFormatEx voice = WaveFormats[2];
    WaveFormatEx badAlign = PcmWaveFormat(8000, 16, 2);
    // A 16-bit stereo frame has 2 * 2 = 4 bytes, so 3 contradicts the other fields.
    badAlign.nBlockAlign = 3;
    WaveFormatEx alaw = PcmWaveFormat(8000, 8, 1);
    alaw.wFormatTag = kWaveFormatG711Alaw;
    struct Case {
        const char* name;
        WaveFormatEx source, dest;
        bool convertible;
    };
    // A-law is accepted as a source but refused as a destination. The ratio case is 768000 / 1000
    // = 768, well beyond 256.
    const Case cases[] = {
        {"PCM 44.1 kHz stereo to voice", WaveFormats[7], voice, true},
        {"voice to PCM 44.1 kHz stereo", voice, WaveFormats[7], true},
        {"float 64", withTag(PcmWaveFormat(16000, 64, 1), kWaveFormatIeeeFloat), voice, true},
        {"extensible PCM 24", extensible(24, 2, kWaveFormatPcm), voice, true},
        {"extensible float", extensible(32, 4, kWaveFormatIeeeFloat), voice, true},
        {"extensible of another sub-format", extensible(16, 2, 0x0011), voice, false},
        {"extensible with a short extra", extensible(16, 2, kWaveFormatPcm, 20), voice, false},
        {"G.711 A-law in", alaw, voice, true},
        {"G.711 A-law out", voice, alaw, false},
        {"B-channel A-law", WaveFormats[1], voice, false},
        {"IMA ADPCM", withTag(PcmWaveFormat(8000, 4, 1), 0x0011), voice, false},
        {"12-bit PCM", PcmWaveFormat(8000, 12, 1), voice, false},
        {"block align not frame size", badAlign, voice, false},
        {"six channels to two", PcmWaveFormat(8000, 16, 6), WaveFormats[6], false},
        {"no channels", PcmWaveFormat(8000, 16, 0), voice, false},
        {"rate 0", PcmWaveFormat(0, 16, 1), voice, false},
        {"rate ratio beyond 256", PcmWaveFormat(768000, 16, 1), PcmWaveFormat(1000, 16, 1), false},
        {"no format", WaveFormats[0], voice, false},
    };
    // One manager serves all cases, so a refused Open must return false even right after a
    // successful one.
    TAudioCompressionManager acm;
    for (const Case& c : cases) {
        bool realTime = false;
        EXPECT_EQ(acm.CanConvert(c.source, c.dest, realTime), c.convertible) << c.name;
        EXPECT_EQ(realTime, c.convertible) << c.name;
        EXPECT_EQ(acm.Open(c.source, c.dest), c.convertible) << c.name;
    }
}

TEST(Acm, ClosedStreamConvertsNothing) {
    TAudioCompressionManager acm;
    std::uint8_t in[4] = {1, 2, 3, 4};
    std::uint8_t out[4] = {};
    // Starting at 9 shows that Convert itself writes the zeros.
    int used = 9;
    int made = 9;
    acm.Convert(in, 4, out, 4, used, made);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(acm.SourceSize(100), 0);
    EXPECT_EQ(acm.DestSize(100), 0);
}

TEST(Acm, StereoMixesDownAndWholeFramesOnly) {
    TAudioCompressionManager acm;
    ASSERT_TRUE(acm.Open(WaveFormats[6], WaveFormats[2]));
    // Frames (1000, 3000) and (-200, -400), then half a frame.
    const std::uint8_t in[] = {0xE8, 0x03, 0xB8, 0x0B, 0x38, 0xFF, 0x70, 0xFE, 0x01, 0x00};
    std::int16_t out[4] = {};
    int used = 0;
    int made = 0;
    acm.Convert(in, sizeof in, reinterpret_cast<std::uint8_t*>(out), sizeof out, used, made);
    // The 10 bytes hold two frames of 4; the 2 left over are not counted as used, so a caller can
    // tell where to go on.
    EXPECT_EQ(used, 8);
    EXPECT_EQ(made, 4);
    // Each output sample is the mean of its frame: (1000 + 3000) / 2 = 2000 and (-200 - 400) / 2 =
    // -300.
    EXPECT_EQ(out[0], 2000);
    EXPECT_EQ(out[1], -300);
    EXPECT_EQ(acm.SourceSize(4), 8);
    EXPECT_EQ(acm.DestSize(8), 4);
}

TEST(Acm, HugeAndNotANumberFloatSamples) {
    TAudioCompressionManager acm;
    ASSERT_TRUE(
        acm.Open(withTag(PcmWaveFormat(8000, 32, 2), kWaveFormatIeeeFloat), WaveFormats[2]));
    ByteWriter in;
    // The two channels add up to 6e38, more than a float can hold, and the result must still clip
    // to 32767.
    in.u32(std::bit_cast<std::uint32_t>(3e38f)).u32(std::bit_cast<std::uint32_t>(3e38f));
    in.u32(0x7FC00000).u32(std::bit_cast<std::uint32_t>(1.0f));  // NaN counts as silence
    std::int16_t out[2] = {};
    int used = 0;
    int made = 0;
    acm.Convert(in.data().data(), 16, reinterpret_cast<std::uint8_t*>(out), 4, used, made);
    EXPECT_EQ(made, 4);
    EXPECT_EQ(out[0], 32767);
    // The mean of silence and 1.0 is 0.5, and 0.5 * 32768 = 16384.
    EXPECT_EQ(out[1], 16384);
}

TEST(Acm, WritingThroughAConversion) {
    KORVANE_REQUIRE_TOOL("soxi");
    TempDir dir;
    const std::string path = dir.file("out.wav");
    {
        TAcmStream stream;
        stream.OpenWriteAs(path, 0, WaveFormats[2], WaveFormats[7]);
        // One second at 8 kHz: 8000 samples, 16000 bytes. The count Write reports is in these
        // source bytes, not in the larger output.
        std::vector<std::int16_t> second(8000, 1000);
        int done = 0;
        stream.Write(second.data(), 16000, done);
        EXPECT_EQ(done, 16000);
        EXPECT_TRUE(stream.Close());
    }
    const std::string out = dir.file("soxi.txt");
    ASSERT_EQ(testing::run("soxi -s " + quoted(path) + " > " + quoted(out)), 0);
    const std::vector<std::uint8_t> text = testing::readBytes(out);
    const long samples = std::stol(std::string(text.begin(), text.end()));
    // soxi counts samples per channel, so one second gives 44100 despite the stereo; the 2 leave
    // room for rounding at the ends of the rate conversion.
    EXPECT_NEAR(samples, 44100, 2);

    // The table above refuses this source too; here the refusal arrives as an exception.
    TAcmStream refused;
    EXPECT_THROW(refused.OpenWriteAs(dir.file("x.wav"), 0, WaveFormats[1], WaveFormats[2]),
                 EFOpenError);
}

}  // namespace
}  // namespace korvane
