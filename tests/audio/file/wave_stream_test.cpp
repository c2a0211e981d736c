/*
 * Tests writing WAVE files to disk and reading them back, with TWaveStream for the sound and
 * TMMIOStream for the buffer size. Most tests write a ramp of bytes with writeWave, so that a
 * lost, repeated or shifted byte shows up when the data is compared. python3, sox and file serve
 * as outside readers, to show that not just the project's own code accepts the result. Two tests
 * look at recordings whose writer never got to close them: one copies the file while it is being
 * written, the other kills the writing process, and both pass the files to
 * expectReadableByEveryone.
 */
#include "audio/file/wave_stream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>

#include "audio/file/file_open_error.h"
#include "audio/file/mmio_stream.h"
#include "tests/audio/audio_files.h"
#include "tests/audio/riff_builder.h"

namespace korvane {
namespace {

using testing::quoted;
using testing::readBytes;
using testing::run;
using testing::TempDir;
using testing::writeBytes;
using Bytes = std::vector<std::uint8_t>;

// The value wraps from 255 to 0, so byte i is i % 256. The python check of the cut recordings
// works out the same pattern by itself, so the two must stay alike.
Bytes ramp(std::size_t n) {
    Bytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// A failed ASSERT leaves only this helper; the calling test runs on with whatever file is there.
void writeWave(const std::string& path, const WaveFormatEx& format, const Bytes& data) {
    TWaveStream stream;
    stream.OpenWrite(path, 0, format);
    int done = 0;
    stream.Write(data.data(), static_cast<int>(data.size()), done);
    ASSERT_EQ(done, static_cast<int>(data.size()));
    ASSERT_TRUE(stream.Close());
}

// Runs a python3 script (kept in dir) with the arguments (quoted by the caller).
int runPython(const TempDir& dir, const std::string& script, const std::string& arguments) {
    writeBytes(dir.file("check.py"), Bytes(script.begin(), script.end()));
    // The arguments are appended as they are, so a list that is not empty has to begin with a
    // space.
    return run("python3 " + quoted(dir.file("check.py")) + arguments);
}

std::string openError(const std::string& path) {
    try {
        TWaveStream stream;
        stream.OpenRead(path, 0);
    } catch (const EFOpenError& e) {
        return e.text();
    }
    return "opened";
}

TEST(WaveStream, WrittenEightKilohertzMonoFile) {
    TempDir dir;
    const Bytes data = ramp(20001);  // larger than the I/O buffer, odd
    writeWave(dir.file("a.wav"), WaveFormats[2], data);

    const Bytes file = readBytes(dir.file("a.wav"));
    ASSERT_EQ(file.size(), 46u + data.size() + 1);  // pad byte after the odd data chunk
    const Bytes head(file.begin(), file.begin() + 46);
    // The RIFF size 0x4E48 is 20040: 46 + 20001 + 1 - 8, with the pad byte counted. The data size
    // 0x4E21 is 20001, without it.
    const Bytes expect = {'R',  'I',  'F', 'F', 0x48, 0x4E, 0,    0,    'W', 'A', 'V', 'E',
                          'f',  'm',  't', ' ', 18,   0,    0,    0,    1,   0,   1,   0,
                          0x40, 0x1F, 0,   0,   0x80, 0x3E, 0,    0,    2,   0,   16,  0,
                          0,    0,    'd', 'a', 't',  'a',  0x21, 0x4E, 0,   0};
    EXPECT_EQ(head, expect);
    EXPECT_EQ(Bytes(file.begin() + 46, file.end() - 1), data);
}

TEST(WaveStream, ReadsBackWhatWasWrittenWithAnyBufferSize) {
    TempDir dir;
    const Bytes data = ramp(1000);
    writeWave(dir.file("a.wav"), WaveFormats[6], data);
    // Sizes 1, 3 and 7 do not fit the 4-byte frames of this format, so frames are split across
    // buffer fills; 0 selects the default size.
    for (int bufferSize : {1, 3, 7, 512, 0}) {
        TWaveStream stream;
        stream.OpenRead(dir.file("a.wav"), bufferSize);
        EXPECT_TRUE(SameWaveFormat(stream.Format(), WaveFormats[6]));
        // More room than the file has samples, so that done must report the 1000 bytes delivered
        // and not the 1200 asked for.
        Bytes back(1200, 0);
        int done = 0;
        stream.Read(back.data(), 1200, done);
        EXPECT_EQ(done, 1000) << bufferSize;
        back.resize(static_cast<std::size_t>(done));
        EXPECT_EQ(back, data) << bufferSize;
        EXPECT_TRUE(stream.Eof());
    }
}

TEST(WaveStream, BufferSizeOutsideItsRangeMeansTheDefault) {
    TempDir dir;
    writeWave(dir.file("a.wav"), WaveFormats[2], ramp(10));
    struct Case {
        int asked, used;
    };
    // The accepted range is 1 to 102400, both ends included; a size outside it is replaced by
    // 8192, not cut down to the nearest limit.
    for (const Case& c : {Case{0, 8192}, Case{200000, 8192}, Case{-5, 8192}, Case{1, 1},
                          Case{102400, 102400}, Case{102401, 8192}}) {
        TMMIOStream mmio;
        mmio.Open(dir.file("a.wav"), c.asked, nullptr, false);
        EXPECT_EQ(mmio.BufferSize(), c.used) << c.asked;
    }
}

TEST(WaveStream, SeekOnlyRewinds) {
    TempDir dir;
    writeWave(dir.file("a.wav"), WaveFormats[2], ramp(300));
    TWaveStream stream;
    stream.OpenRead(dir.file("a.wav"), 64);
    Bytes first(200);
    int done = 0;
    stream.Read(first.data(), 200, done);
    // Seek returns 0 whether it moved or not, so its result says nothing about the position; only
    // the next bytes read do. After 200 bytes of the ramp the next value is 200, and it would be
    // 100 had the seek been carried out.
    EXPECT_EQ(stream.Seek(100, 0), 0);
    Bytes next(10);
    stream.Read(next.data(), 10, done);
    EXPECT_EQ(next[0], 200);  // Seek(100, 0) did nothing
    EXPECT_EQ(stream.Seek(0, 1), 0);
    EXPECT_EQ(stream.Seek(0, 0), 0);
    // Rewinding also sets the count of bytes read back to 0, and the ramp starts again from its
    // first value.
    EXPECT_EQ(stream.BytesRead(), 0);
    stream.Read(next.data(), 10, done);
    EXPECT_EQ(next[0], 0);
    EXPECT_EQ(next[9], 9);
}

TEST(WaveStream, ReadingStopsAtTheEndOfTheDataChunk) {
    TempDir dir;
    // The LIST chunk behind the four sample bytes would be delivered as sound by a reader that ran
    // on to the end of the file.
    writeBytes(
        dir.file("a.wav"),
        testing::riff("WAVE", {testing::chunk("fmt ", testing::pcmFormatBody(8000, 16, 1, true)),
                               testing::chunk("data", Bytes{1, 2, 3, 4}),
                               testing::chunk("LIST", Bytes(50, 0x77))}));
    TWaveStream stream;
    stream.OpenRead(dir.file("a.wav"), 0);
    Bytes back(100);
    int done = 0;
    stream.Read(back.data(), 100, done);
    EXPECT_EQ(done, 4);
    EXPECT_TRUE(stream.Eof());
}

TEST(WaveStream, OpenErrorsCarryTheirTexts) {
    TempDir dir;
    EXPECT_EQ(openError(dir.file("missing.wav")), "File not found");
    EXPECT_EQ(openError(dir.file("")), "Cannot open");  // the folder itself
    writeBytes(dir.file("empty.wav"), {});
    EXPECT_EQ(openError(dir.file("empty.wav")), "cannot read");
    // Long enough for a RIFF header to be read, so the contents are refused here, unlike the empty
    // file, which fails for lack of bytes.
    writeBytes(dir.file("text.wav"), Bytes(100, 'a'));
    EXPECT_EQ(openError(dir.file("text.wav")), "bad format");

    try {
        TWaveStream stream;
        stream.OpenWrite(dir.file("no/such/folder.wav"), 0, WaveFormats[2]);
        FAIL() << "created a file in a missing folder";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.text(), "File not found");
        // text() is the bare message, while what() also names the path.
        EXPECT_NE(std::string(e.what()).find("folder.wav"), std::string::npos) << e.what();
    }
}

// What a reader takes from a recording that was cut off while it was being written.
struct CutRecording {
    std::string path;
    std::size_t written;  // sample bytes the writer had taken when it was cut off
};

// Our reader's sample bytes of a file.
Bytes readAllSamples(const std::string& path) {
    TWaveStream stream;
    stream.OpenRead(path, 0);
    // One MiB is more than the longest recording made here, 144000 bytes, so a single Read takes
    // the whole file.
    Bytes back(1 << 20);
    int done = 0;
    stream.Read(back.data(), static_cast<int>(back.size()), done);
    back.resize(static_cast<std::size_t>(done));
    return back;
}

// Each cut recording read by us, python3's wave and sox: every reader gets a leading part of
// the sound, and loses no more than the seconds since the writer's last size update.
void expectReadableByEveryone(const TempDir& dir, const std::vector<CutRecording>& cuts,
                              const Bytes& sound) {
    // The average byte rate of this format is 16000, so the allowance is 16000 bytes for each
    // second between two size updates.
    const std::uint64_t mostLost = WaveFormats[2].nAvgBytesPerSec * TMMIOStream::kSizeUpdateSeconds;
    std::string arguments;
    for (const CutRecording& cut : cuts) {
        const Bytes ours = readAllSamples(cut.path);
        EXPECT_GT(ours.size(), 0u) << cut.path << ": the stored samples are readable";
        // Written as a sum because the sizes are unsigned: written - mostLost would wrap to a huge
        // number for a recording shorter than the allowance.
        EXPECT_GE(ours.size() + mostLost, cut.written) << cut.path;
        // Must hold before the comparison below, which would otherwise read past the end of sound.
        ASSERT_LE(ours.size(), sound.size()) << cut.path;
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), sound.begin())) << cut.path;
        // Guards the subtraction. A shorter recording may have lost everything for all the outside
        // readers are asked, so only our own reader checks it.
        if (cut.written >= mostLost) {
            arguments += " " + quoted(cut.path) + " " + std::to_string(cut.written - mostLost);
        }
    }
    // With no arguments the script would loop over nothing and succeed, so at least one recording
    // has to be long enough to reach it.
    ASSERT_FALSE(arguments.empty());
    // The tools are asked for only now, when the checks with our own reader are already done.
    KORVANE_REQUIRE_TOOL("python3");
    KORVANE_REQUIRE_TOOL("sox");
    // python3's wave and sox each give the sample bytes; both must be a leading part of the
    // sound written (bytes 0, 1, 2, ...) at least as long as asked.
    const std::string check =
        "import subprocess, sys, wave\n"
        "a = sys.argv[1:]\n"
        "def leading(name, data, least):\n"
        "    if len(data) < least or data != bytes(i % 256 for i in range(len(data))):\n"
        "        sys.exit(name + ': ' + str(len(data)) + ' bytes, want a ramp of ' + str(least))\n"
        "for i in range(0, len(a), 2):\n"
        "    w = wave.open(a[i])\n"
        "    leading('python3 wave ' + a[i], w.readframes(w.getnframes()), int(a[i + 1]))\n"
        "    raw = subprocess.run(['sox', a[i], '-t', 'raw', '-'], check=True,\n"
        "                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout\n"
        "    leading('sox ' + a[i], raw, int(a[i + 1]))\n";
    EXPECT_EQ(runPython(dir, check, arguments), 0)
        << "python3 wave or sox cannot read a cut-off recording";
}

// The recording of a crashed program: the file as it stands at several points while it is
// being written (copied away, the writer never closes it).
TEST(WaveStream, RecordingCutOffWhileWritingKeepsAllButItsLastSeconds) {
    TempDir dir;
    const Bytes sound = ramp(16000 * 9);  // nine seconds of 8 kHz 16-bit mono
    constexpr std::size_t kBlock = 1600;  // 50 ms, as a recorder hands them on
    TWaveStream stream;
    stream.OpenWrite(dir.file("rec.wav"), 0, WaveFormats[2]);
    std::vector<CutRecording> cuts;
    std::size_t written = 0;
    // The cuts come after 1.5, 2.5, 6.3 and 9 seconds. Each is a multiple of kBlock, so written
    // stops exactly at cutAt; a value that is not would be overshot by part of a block.
    for (const std::size_t cutAt : {24000u, 40000u, 100800u, 144000u}) {
        // written carries over from one cut to the next: it is one recording that keeps growing,
        // not a new one for each cut.
        for (; written < cutAt; written += kBlock) {
            int done = 0;
            stream.Write(sound.data() + written, kBlock, done);
            ASSERT_EQ(done, static_cast<int>(kBlock));
        }
        const std::string copy = dir.file("cut-" + std::to_string(written) + ".wav");
        // The stream is still open and is not told to flush, so the copy holds just what had
        // reached the file, with the sizes of the last update.
        std::filesystem::copy_file(dir.file("rec.wav"), copy);
        cuts.push_back({copy, written});
    }
    expectReadableByEveryone(dir, cuts, sound);
}

// The same for a writer that is killed: a child process records and is killed midway.
TEST(WaveStream, RecordingOfAKilledProcessIsReadable) {
    TempDir dir;
    const Bytes sound = ramp(16000 * 6);
    const std::string path = dir.file("killed.wav");
    // 88000 bytes, 5.5 seconds, written in 110 blocks of 800; it must stay within the 96000 bytes
    // of sound.
    constexpr std::size_t kWritten = 16000 * 5 + 8000;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TWaveStream stream;
        stream.OpenWrite(path, 0, WaveFormats[2]);
        for (std::size_t at = 0; at < kWritten; at += 800) {
            int done = 0;
            stream.Write(sound.data() + at, 800, done);
        }
        // SIGKILL cannot be caught, so no destructor runs and the stream gets no chance to finish
        // its header. It also keeps the child from running on into the parent's half of the test.
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that ended in another way did not stop at the raise above, and its file would not be
    // the one this test is about.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    expectReadableByEveryone(dir, {{path, kWritten}}, sound);
}

TEST(WaveStream, MmioErrorTexts) {
    EXPECT_EQ(MmioErrorText(258), "Out of Memory");
    EXPECT_EQ(MmioErrorText(267), "The directory specification is incorrect.");
    // A code without a text of its own is shown in hexadecimal with four digits: 300 is 0x012c.
    EXPECT_EQ(MmioErrorText(300), "unknown 0x012c");
}

TEST(WaveStream, PythonWaveAndFileAcceptWhatWeWrite) {
    KORVANE_REQUIRE_TOOL("python3");
    KORVANE_REQUIRE_TOOL("file");
    TempDir dir;
    struct Case {
        int formatIndex;
        int frames;
    };
    // One python3 run checks every file: channels, sample width, rate and frame count.
    std::string arguments;
    // The last case has no frames at all: a file with an empty data chunk must still be accepted
    // by both tools.
    for (const Case& c : {Case{2, 801}, Case{6, 500}, Case{5, 44100}, Case{7, 3}, Case{2, 0}}) {
        const std::string path =
            dir.file("w" + std::to_string(c.formatIndex) + "-" + std::to_string(c.frames) + ".wav");
        const WaveFormatEx& format = WaveFormats[c.formatIndex];
        writeWave(path, format, ramp(static_cast<std::size_t>(c.frames) * format.nBlockAlign));
        // Five arguments for each file, in the order the script takes them in steps of five. The
        // fixed 2 is the sample width in bytes, so every format listed above must be a 16-bit one.
        arguments += " " + quoted(path) + " " + std::to_string(format.nChannels) + " 2 " +
                     std::to_string(format.nSamplesPerSec) + " " + std::to_string(c.frames);
        EXPECT_EQ(run("file -b " + quoted(path) + " | grep -q 'WAVE audio, Microsoft PCM, 16 bit'"),
                  0)
            << "file does not see a PCM WAVE in " << path;
    }
    const std::string check =
        "import sys, wave\n"
        "a = sys.argv[1:]\n"
        "for i in range(0, len(a), 5):\n"
        "    w = wave.open(a[i])\n"
        "    got = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n"
        "    want = tuple(int(x) for x in a[i + 1:i + 5])\n"
        "    size = len(w.readframes(w.getnframes()))\n"
        "    if got != want or size != got[0] * got[1] * got[3]:\n"
        "        sys.exit(a[i] + ': ' + str(got) + ' ' + str(size))\n";
    EXPECT_EQ(runPython(dir, check, arguments), 0) << "python3 wave refused a file";
}

}  // namespace
}  // namespace korvane
