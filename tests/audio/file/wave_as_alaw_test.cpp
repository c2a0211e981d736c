/*
 * Tests the stream that reads WAVE files of many encodings as A-law bytes at 8000 per second.
 * soxSine makes the input files with sox, which each test requires first, and readAll drains a
 * stream in reads of a chosen size. The output is then judged by its length and loudness, against
 * a direct encoding of the same samples, or against a second stream read in other steps. The
 * remaining tests cover the length figures and the errors on opening.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/codec/alaw.h"
#include "audio/file/file_open_error.h"
#include "audio/file/wave_as_alaw_stream.h"
#include "tests/audio/audio_files.h"

namespace korvane {
namespace {

using testing::quoted;
using testing::run;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Makes a WAV file with sox: seconds of a 440 Hz sine in the given encoding options.
std::string soxSine(const TempDir& dir, const std::string& name, const std::string& options,
                    double seconds = 1.0) {
    const std::string path = dir.file(name);
    // The -n option gives sox no input file, so the options describe the output. A volume of 0.5
    // sets the sine's peak to half of full scale, which the level check below counts on.
    const std::string command = "sox -n " + options + " " + quoted(path) + " synth " +
                                std::to_string(seconds) + " sine 440 vol 0.5";
    EXPECT_EQ(run(command), 0) << command;
    return path;
}

// Only a read that delivers nothing ends the loop, so a short read in between is no end of the
// stream. The last read may fill just part of the buffer, which is why only the first done bytes
// are kept.
Bytes readAll(TWaveAsAlawStream& stream, int chunk) {
    Bytes out;
    Bytes buffer(static_cast<std::size_t>(chunk));
    int done = 0;
    do {
        stream.Read(buffer.data(), chunk, done);
        out.insert(out.end(), buffer.begin(), buffer.begin() + done);
    } while (done > 0);
    EXPECT_TRUE(stream.Eof());
    return out;
}

TEST(WaveAsAlaw, EveryReadableFormatGivesEightThousandBytesPerSecond) {
    KORVANE_REQUIRE_TOOL("sox");
    TempDir dir;
    const char* formats[] = {
        "-r 8000 -e signed -b 16 -c 1",           // PCM 16
        "-r 11025 -e unsigned -b 8 -c 1",         // PCM 8
        "-r 44100 -e signed -b 24 -c 2",          // extensible PCM 24
        "-r 48000 -e signed -b 32 -c 1",          // extensible PCM 32
        "-r 22050 -e floating-point -b 32 -c 2",  // float 32
        "-r 16000 -e floating-point -b 64 -c 1",  // float 64
        "-r 8000 -e a-law -c 1",                  // G.711 A-law
        "-r 8000 -e mu-law -c 2",                 // G.711 mu-law
        "-r 32000 -e signed -b 16 -c 6",          // extensible, six channels
    };
    int n = 0;
    for (const char* options : formats) {
        const std::string path = soxSine(dir, "f" + std::to_string(n++) + ".wav", options, 2.0);
        TWaveAsAlawStream stream(path);
        const Bytes alaw = readAll(stream, 333);
        // Two seconds give 16000 bytes; the tolerance of 80 bytes leaves room for what a change of
        // sample rate gains or loses at the ends.
        EXPECT_NEAR(static_cast<double>(alaw.size()), 16000.0, 16000 * 0.005) << options;
        // The sine is there: its level is far from silence.
        double energy = 0;
        for (std::uint8_t b : alaw) {
            energy += std::pow(AlawToPcmSample(b), 2);
        }
        const double rms = std::sqrt(energy / static_cast<double>(alaw.size()));
        // A sine with its peak at 16384 has an RMS of about 11585. The band of 1200 on either side
        // is narrow enough that a halved or doubled level, as from channels mixed wrongly, would
        // fail.
        EXPECT_NEAR(rms, 0.5 * 32768 / std::sqrt(2.0), 1200) << options;
    }
}

TEST(WaveAsAlaw, EightKilohertzPcmIsEncodedSampleBySample) {
    KORVANE_REQUIRE_TOOL("sox");
    TempDir dir;
    const std::string path = soxSine(dir, "a.wav", "-r 8000 -e signed -b 16 -c 1", 0.5);
    const Bytes file = testing::readBytes(path);
    // Relies on sox writing a plain 44-byte header for 16-bit PCM; the rest of the file is
    // samples.
    const std::vector<std::int16_t> pcm = testing::samplesOf(Bytes(file.begin() + 44, file.end()));
    Bytes want(pcm.size());
    // The length passed is in bytes, two per sample, while the output takes one byte per sample.
    PcmToAlaw(pcm.data(), static_cast<int>(pcm.size() * 2), want.data());

    TWaveAsAlawStream stream(path);
    EXPECT_EQ(readAll(stream, 160), want);
}

TEST(WaveAsAlaw, SmallReadsLoseNothingThatAConversionLeftOver) {
    KORVANE_REQUIRE_TOOL("sox");
    TempDir dir;
    const std::string path = soxSine(dir, "a.wav", "-r 44100 -e signed -b 24 -c 2", 0.7);
    TWaveAsAlawStream whole(path);
    TWaveAsAlawStream pieces(path);
    // 0.7 seconds make about 5600 A-law bytes, so one stream can deliver them in a single read
    // while the other needs some 800. Whatever a conversion yields beyond the 7 bytes asked for
    // has to be kept for the next read.
    EXPECT_EQ(readAll(pieces, 7), readAll(whole, 100000));
}

TEST(WaveAsAlaw, LengthsInAlawBytes) {
    KORVANE_REQUIRE_TOOL("sox");
    TempDir dir;
    const std::string mono = soxSine(dir, "m.wav", "-r 8000 -e signed -b 16 -c 1", 1.0);
    TWaveAsAlawStream stream(mono);
    EXPECT_EQ(stream.FileSize(), 44u + 16000u);
    EXPECT_EQ(stream.BytesToAlaw(16000), 8000u);
    // The length is worked out from the whole file, header included: 16044 / 2 = 8022, which is 22
    // more than the sound itself has.
    EXPECT_EQ(stream.AlawLength(), 8022u);
    Bytes buffer(1000);
    int done = 0;
    stream.Read(buffer.data(), 1000, done);
    EXPECT_EQ(done, 1000);
    // 1000 A-law bytes used up 2000 bytes of 16-bit PCM, leaving 14044 bytes of the file, or 7022
    // in A-law.
    EXPECT_EQ(stream.RemainingBytes(), 16044u - 2000u);
    EXPECT_EQ(stream.AlawRemaining(), 7022u);

    const std::string stereo = soxSine(dir, "s.wav", "-r 22050 -e signed -b 16 -c 2", 1.0);
    TWaveAsAlawStream wide(stereo);
    // 88200 bytes are one second: 22050 frames of two 16-bit channels.
    EXPECT_EQ(wide.BytesToAlaw(88200), 8000u);
}

TEST(WaveAsAlaw, UnconvertibleAndMissingFiles) {
    KORVANE_REQUIRE_TOOL("sox");
    TempDir dir;
    // This is a proper WAVE file, so the refusal comes from its encoding and not from a damaged
    // header.
    const std::string adpcm = soxSine(dir, "adpcm.wav", "-r 8000 -e ima-adpcm -c 1", 0.2);
    struct Case {
        std::string path;
        const char* text;
    };
    const Case cases[] = {
        {adpcm, "ACM: unsupported in/output-format"},
        {dir.file("missing.wav"), "File not found"},
    };
    for (const Case& c : cases) {
        try {
            TWaveAsAlawStream stream(c.path);
            // Reached only when the constructor did not throw; the failure is noted and the loop
            // goes on to the next case.
            ADD_FAILURE() << "opened " << c.path;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.text(), c.text);
        }
    }
}

}  // namespace
}  // namespace korvane
