// kvaudio against outside tools: sox makes and decodes audio, python3's wave module and
// file judge the WAV files, mpg123 decodes the MP3 files.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>

#include "audio/codec/alaw.h"
#include "tests/audio/audio_files.h"
#include "tests/platform/run_program.h"

namespace korvane {
namespace {

using testing::quoted;
using testing::readBytes;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

// Runs the built kvaudio program as a separate process and checks its exit status, its printed
// text and the files it leaves. Each test works in a TempDir of its own: inputs are written there
// by writeBytes or by sox through shell(), kvaudio() runs the tool on them, and the results are
// read back as bytes or handed to another program. Tests that need an outside program name it with
// KORVANE_REQUIRE_TOOL before using it. Inputs and expected lengths rest on A-law at 8000 bytes a
// second.
const std::string kKvaudio = std::string(KORVANE_BIN_DIR) + "/kvaudio";

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Both streams go to files named stdout and stderr inside `dir`, so a test must not use those
// names for its own data, and the next run in the same folder replaces them. `args` is taken by
// value because the program path is inserted in front of it.
Result kvaudio(const TempDir& dir, std::vector<std::string> args,
               const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), kKvaudio);
    const int status = testing::runProgram(args, env, dir.file("stdout"), dir.file("stderr"));
    const Bytes out = readBytes(dir.file("stdout"));
    const Bytes err = readBytes(dir.file("stderr"));
    return {status, std::string(out.begin(), out.end()), std::string(err.begin(), err.end())};
}

// ASSERT_EQ needs a function returning void, and it leaves just this function: after a failed
// command the calling test is marked failed but still goes on to its next line.
void shell(const std::string& command) {
    ASSERT_EQ(testing::run(command), 0) << command;
}

// Pearson correlation over the common length of both signals. Loudness and constant offset cancel
// out, so what remains is shape and sign: b = -a gives ab = -aa and bb = aa, hence -1. Empty or
// constant input divides 0 by 0, and the resulting NaN fails an EXPECT_LT.
double correlation(const Samples& a, const Samples& b) {
    const std::size_t n = std::min(a.size(), b.size());
    double ma = 0;
    double mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double ab = 0;
    double aa = 0;
    double bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

TEST(Kvaudio, SoxHearsOurAlawWithTheLinesInvertedPolarity) {
    KORVANE_REQUIRE_TOOL("sox");
    TempDir dir;
    shell("sox -n -r 8000 -e signed -b 16 -c 1 " + quoted(dir.file("sine.wav")) +
          " synth 1 sine 440 vol 0.5");
    ASSERT_EQ(kvaudio(dir, {"wav2alaw", dir.file("sine.wav"), dir.file("sine.al")}).status, 0);
    // One second at 8000 Hz, one A-law byte per sample.
    EXPECT_EQ(readBytes(dir.file("sine.al")).size(), 8000u);
    // -X makes sox reverse the bits within each byte, since kvaudio's A-law has them in the
    // opposite order to the one sox expects; -L fixes the decoded samples as little-endian.
    shell("sox -t raw -r 8000 -e a-law -b 8 -c 1 -X " + quoted(dir.file("sine.al")) +
          " -t raw -e signed -b 16 -L " + quoted(dir.file("back.raw")));
    const Bytes wav = readBytes(dir.file("sine.wav"));
    // Skips the 44-byte header sox puts before 16-bit PCM.
    const Samples original = testing::samplesOf(Bytes(wav.begin() + 44, wav.end()));
    const Samples decoded = testing::samplesOf(readBytes(dir.file("back.raw")));
    // correlation() silently cuts to the shorter signal, so a lost or added sample has to be
    // caught here.
    ASSERT_EQ(decoded.size(), original.size());
    // Close to -1, not +1: the decoded wave has the original's shape, upside down.
    EXPECT_LT(correlation(original, decoded), -0.99);
}

TEST(Kvaudio, EveryReadableFormatBecomesEightThousandBytesASecond) {
    KORVANE_REQUIRE_TOOL("sox");
    TempDir dir;
    const char* formats[] = {
        "-r 44100 -e signed -b 16 -c 2",
        "-r 11025 -e unsigned -b 8 -c 1",
        "-r 48000 -e signed -b 24 -c 2",
        "-r 96000 -e signed -b 32 -c 1",
        "-r 22050 -e floating-point -b 32 -c 1",
        "-r 16000 -e floating-point -b 64 -c 2",
        "-r 8000 -e a-law -c 1",
        "-r 8000 -e mu-law -c 1",
        "-r 32000 -e signed -b 16 -c 4",
    };
    for (const char* options : formats) {
        shell("sox -n " + std::string(options) + " " + quoted(dir.file("in.wav")) +
              " synth 3 sine 300");
        const Result r = kvaudio(dir, {"wav2alaw", dir.file("in.wav"), dir.file("out.al")});
        // Must stop the test on failure: out.al is reused by all formats, and a file left from the
        // previous round would pass the size check below.
        ASSERT_EQ(r.status, 0) << options << ": " << r.err;
        // 3 s give 24000 bytes whatever the source rate or channel count; the 0.5 % tolerance
        // allows 120 bytes either way for resampling.
        EXPECT_NEAR(static_cast<double>(readBytes(dir.file("out.al")).size()), 24000.0,
                    24000 * 0.005)
            << options;
    }
}

TEST(Kvaudio, AlawToWavGivesEightKilohertzMonoPcm) {
    KORVANE_REQUIRE_TOOL("python3");
    KORVANE_REQUIRE_TOOL("file");
    TempDir dir;
    // Within one of the blocks the input is read in, and over several with a partial last.
    for (const std::size_t size : {std::size_t{12345}, std::size_t{600001}}) {
        Bytes alaw(size);
        // The byte value wraps after 255, so all 256 A-law codes occur, many times over, even in
        // the smaller size.
        std::iota(alaw.begin(), alaw.end(), std::uint8_t{0});
        testing::writeBytes(dir.file("in.al"), alaw);
        ASSERT_EQ(kvaudio(dir, {"alaw2wav", dir.file("in.al"), dir.file("out.wav")}).status, 0);
        // The exit status carries the verdict: 0 if the file has 1 channel, 2 bytes per sample,
        // 8000 Hz and as many frames as there were A-law bytes.
        shell(
            "python3 -c \"import sys, wave; w = wave.open(sys.argv[1]); "
            "sys.exit(0 if (w.getnchannels(), w.getsampwidth(), w.getframerate(), "
            "w.getnframes()) == (1, 2, 8000, int(sys.argv[2])) else 1)\" " +
            quoted(dir.file("out.wav")) + " " + std::to_string(size));
        shell("file -b " + quoted(dir.file("out.wav")) +
              " | grep -q 'WAVE audio, Microsoft PCM, 16 bit, mono 8000 Hz'");
        const Bytes wav = readBytes(dir.file("out.wav"));
        Samples want(alaw.size());
        // The expected samples come from the project's own decoder, so this comparison shows that
        // no block is lost, repeated or misplaced, not that the decoding table is right.
        AlawToPcm(alaw.data(), static_cast<int>(alaw.size()), want.data());
        // The header kvaudio writes takes 46 bytes, two more than sox's above. Asserted first
        // because begin() + 46 would be invalid on a shorter file.
        ASSERT_EQ(wav.size(), 46 + 2 * size);
        EXPECT_EQ(testing::samplesOf(Bytes(wav.begin() + 46, wav.end())), want) << size;
    }
}

TEST(Kvaudio, RecordingsInEveryMode) {
    KORVANE_REQUIRE_TOOL("python3");
    KORVANE_REQUIRE_TOOL("file");
    TempDir dir;
    testing::writeBytes(dir.file("a.al"), Bytes(16000, 0x55));  // 2 s
    testing::writeBytes(dir.file("b.al"), Bytes(12000, 0x54));  // 1.5 s
    // The inputs differ in length so that the frame count shows which was used: mode 1 gives a's
    // 16000 in mono, mode 2 b's 12000, and mode 3 both in stereo, as long as the longer one.
    struct Case {
        const char* mode;
        int channels;
        int frames;
    };
    // Takes triples of path, channels and frames. sys.exit with a string prints it and exits with
    // 1, so a failure names the file.
    std::string check =
        "import sys, wave\na = sys.argv[1:]\nfor i in range(0, len(a), 3):\n"
        "    w = wave.open(a[i])\n"
        "    if (w.getnchannels(), w.getframerate(), w.getnframes()) != "
        "(int(a[i + 1]), 8000, int(a[i + 2])):\n"
        "        sys.exit(a[i])\n";
    testing::writeBytes(dir.file("check.py"), Bytes(check.begin(), check.end()));
    std::string arguments;
    for (const Case& c : {Case{"1", 1, 16000}, Case{"2", 1, 12000}, Case{"3", 2, 16000}}) {
        const std::string out = dir.file(std::string("m") + c.mode);
        const Result r =
            kvaudio(dir, {"record", "--mode", c.mode, dir.file("a.al"), dir.file("b.al"), out});
        ASSERT_EQ(r.status, 0) << r.err;
        // The output is given without an extension; kvaudio adds it and prints the resulting path.
        EXPECT_EQ(r.out, out + ".wav\n");
        arguments += " " + quoted(out + ".wav") + " " + std::to_string(c.channels) + " " +
                     std::to_string(c.frames);
        shell("file -b " + quoted(out + ".wav") +
              " | grep -q 'WAVE audio, Microsoft PCM, 16 bit, " +
              (c.channels == 1 ? "mono" : "stereo") + " 8000 Hz'");
    }
    shell("python3 " + quoted(dir.file("check.py")) + arguments);
}

TEST(Kvaudio, Mp3RecordingDecodesToTheCallsDuration) {
    KORVANE_REQUIRE_TOOL("mpg123");
    TempDir dir;
    testing::writeBytes(dir.file("a.al"), Bytes(40000, 0xD5));  // 5 s
    testing::writeBytes(dir.file("b.al"), Bytes(24000, 0x2B));  // 3 s
    const Result r = kvaudio(dir, {"record", "--mode", "3", "--mp3", dir.file("a.al"),
                                   dir.file("b.al"), dir.file("call")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Without the encoder kvaudio falls back to WAV and still succeeds, so the printed name tells
    // the two outcomes apart.
    if (r.out == dir.file("call.wav") + "\n") {
        GTEST_SKIP() << "libmp3lame.so.0 is not installed: " << r.err;
    }
    ASSERT_EQ(r.out, dir.file("call.mp3") + "\n");
    shell("mpg123 -q -s " + quoted(dir.file("call.mp3")) + " > " + quoted(dir.file("call.raw")));
    // mpg123 writes 16-bit stereo, 4 bytes a frame: 5 s at 8000 Hz are 160000 bytes. The upper
    // bound leaves 0.2 s for the silence MP3 coding adds around the audio.
    const double seconds =
        static_cast<double>(readBytes(dir.file("call.raw")).size()) / (4 * 8000.0);
    EXPECT_GE(seconds, 5.0);
    EXPECT_LT(seconds, 5.2);
}

TEST(Kvaudio, Mp3WithoutTheEncoderRecordsWave) {
    TempDir dir;
    testing::writeBytes(dir.file("a.al"), Bytes(800, 0xD5));
    const Result r = kvaudio(
        dir,
        {"record", "--mode", "1", "--mp3", dir.file("a.al"), dir.file("a.al"), dir.file("call")},
        {"KORVANE_LAME_LIBRARY=/nonexistent/libmp3lame.so.0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dir.file("call.wav") + "\n");
    EXPECT_NE(r.err.find("recording as WAV"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("call.mp3")));
}

TEST(Kvaudio, BadInputGivesItsTextAndNoOutput) {
    KORVANE_REQUIRE_TOOL("sox");
    TempDir dir;
    testing::writeBytes(dir.file("text.wav"), Bytes(200, 'x'));
    // A well-formed RIFF start whose form type is AVI: checking for RIFF alone would let it
    // through.
    testing::writeBytes(dir.file("avi.wav"),
                        Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '});
    // A genuine WAV file in a coding kvaudio does not convert, so it gets a different text from
    // the malformed ones.
    shell("sox -n -r 8000 -e ima-adpcm -c 1 " + quoted(dir.file("adpcm.wav")) +
          " synth 0.2 sine 300");
    struct Case {
        std::vector<std::string> args;
        const char* text;
        // The path that must not exist afterwards; for record that is the given name plus .wav.
        std::string output;
    };
    const Case cases[] = {
        {{"wav2alaw", dir.file("missing.wav"), dir.file("o.al")},
         "File not found",
         dir.file("o.al")},
        {{"wav2alaw", dir.file("text.wav"), dir.file("o.al")}, "bad format", dir.file("o.al")},
        {{"wav2alaw", dir.file("avi.wav"), dir.file("o.al")}, "bad format", dir.file("o.al")},
        {{"wav2alaw", dir.file("adpcm.wav"), dir.file("o.al")},
         "ACM: unsupported in/output-format",
         dir.file("o.al")},
        {{"alaw2wav", dir.file("missing.al"), dir.file("o.wav")},
         "File not found",
         dir.file("o.wav")},
        {{"record", "--mode", "3", dir.file("missing.al"), dir.file("text.wav"), dir.file("o")},
         "File not found",
         dir.file("o.wav")},
    };
    for (const Case& c : cases) {
        const Result r = kvaudio(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(c.output)) << c.args[1];
    }
    // Nothing half-written is left in the folder either.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        // A leading dot would mark a leftover temporary file; the captured stdout and stderr have
        // none.
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

// A recording that cannot be written never removes what stood at its output path.
TEST(Kvaudio, FailedRecordingLeavesWhatStoodAtItsOutput) {
    TempDir dir;
    testing::writeBytes(dir.file("a.al"), Bytes(16000, 0xD5));
    // /dev/full can be opened but every write to it fails with "no space left", whereas the folder
    // below cannot be opened for writing at all.
    std::filesystem::create_symlink("/dev/full", dir.file("full.wav"));
    std::filesystem::create_directory(dir.file("folder.wav"));
    for (const char* out : {"full", "folder"}) {
        const Result r = kvaudio(
            dir, {"record", "--mode", "1", dir.file("a.al"), dir.file("a.al"), dir.file(out)});
        EXPECT_EQ(r.status, 1) << out << ": " << r.err;
        EXPECT_NE(r.err.find(std::string(out) + ".wav"), std::string::npos) << r.err;
    }
    // is_symlink looks at the link itself, so a link replaced by a regular file would be noticed.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("full.wav")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.wav")));
}

TEST(Kvaudio, UsageAndHelp) {
    TempDir dir;
    const Result help = kvaudio(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("wav2alaw"), std::string::npos);
    // Wrong usage exits with 2, failures on the files with 1. The inputs a and b below do not
    // exist, so 2 also shows that the mode is checked before they are opened, and that a missing
    // --mode gets no default.
    EXPECT_EQ(kvaudio(dir, {"frobnicate"}).status, 2);
    EXPECT_EQ(kvaudio(dir, {"wav2alaw", "only-one"}).status, 2);
    EXPECT_EQ(kvaudio(dir, {"record", "--mode", "0", "a", "b", "c"}).status, 2);
    EXPECT_EQ(kvaudio(dir, {"record", "a", "b", "c"}).status, 2);
}

}  // namespace
}  // namespace korvane
