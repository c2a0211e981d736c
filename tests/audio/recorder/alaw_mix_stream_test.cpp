/*
 * Drives TAlawMixStream with known A-law bytes for each side of a call and compares the file it
 * leaves with the samples those bytes decode to. The helpers form one path: voice() makes the
 * input, feed() writes it as one side, readRecording() reads the finished file back, and channel()
 * splits stereo samples for comparison with decoded(). A WAV file is read back only once its
 * recorder has been closed, by Close() or by leaving its scope, because closing writes audio still
 * queued for one side.
 */
#include "audio/recorder/alaw_mix_stream.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "audio/codec/alaw.h"
#include "audio/codec/lame_interface.h"
#include "audio/file/file_open_error.h"
#include "audio/file/wave_stream.h"
#include "tests/audio/audio_files.h"

namespace korvane {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

// A-law bytes that decode to distinct values: byte i of side s.
Bytes voice(int n, int seed) {
    // Setting the top bit keeps silence recognisable: every byte is 0x80 or more, so the silence
    // byte 0x2A cannot occur in a voice. With seed 1 the first bytes are 31 | 0x80 = 0x9F and 44 |
    // 0x80 = 0xAC. The pattern repeats after 128 bytes.
    Bytes bytes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((seed * 31 + i * 13) | 0x80);
    }
    return bytes;
}

Samples decoded(const Bytes& alaw) {
    Samples pcm(alaw.size());
    AlawToPcm(alaw.data(), static_cast<int>(alaw.size()), pcm.data());
    return pcm;
}

struct Recording {
    WaveFormatEx format;
    Samples samples;
};
Recording readRecording(const std::string& path) {
    TWaveStream stream;
    stream.OpenRead(path, 0);
    Recording r{stream.Format(), {}};
    Samples buffer(4096);
    int done = 0;
    do {
        // The size passed and the count returned are in bytes: 8192 bytes fill the 4096 samples,
        // and done / 2 samples are kept. A read of 0 bytes ends the loop and appends nothing.
        stream.Read(buffer.data(), 8192, done);
        r.samples.insert(r.samples.end(), buffer.begin(), buffer.begin() + done / 2);
    } while (done > 0);
    return r;
}

Samples channel(const Samples& stereo, int which) {
    Samples out;
    // Stereo samples are interleaved, so 0 picks side 1 (left) and 1 picks side 2 (right).
    for (std::size_t i = static_cast<std::size_t>(which); i < stereo.size(); i += 2) {
        out.push_back(stereo[i]);
    }
    return out;
}

void feed(TAlawMixStream& recorder, int side, const Bytes& bytes) {
    recorder.WriteSide(side, bytes.data(), static_cast<int>(bytes.size()));
}

TEST(AlawMixStream, StereoWithOnlySideOneWritesPairsAtOnce) {
    TempDir dir;
    TAlawMixStream recorder(dir.file("r.wav"), false, 3);
    ASSERT_TRUE(recorder.IsOpen());
    const Bytes side1 = voice(160, 1);
    feed(recorder, 1, side1);
    feed(recorder, 1, side1);
    ASSERT_TRUE(recorder.Close());
    const Recording r = readRecording(dir.file("r.wav"));
    EXPECT_TRUE(SameWaveFormat(r.format, WaveFormats[6]));
    Samples left = decoded(side1);
    left.insert(left.end(), left.begin(), left.end());
    EXPECT_EQ(channel(r.samples, 0), left);
    EXPECT_EQ(channel(r.samples, 1), Samples(320, 8));  // silence, A-law 0x2A
}

TEST(AlawMixStream, SidesThatTakeTurnsArePaddedWithSilence) {
    TempDir dir;
    const Bytes side1 = voice(160, 1);
    const Bytes side2 = voice(240, 2);
    {
        TAlawMixStream recorder(dir.file("r.wav"), false, 3);
        feed(recorder, 1, side1);
        feed(recorder, 2, side2);
    }
    const Recording r = readRecording(dir.file("r.wav"));
    // The turns lie one after the other, 160 + 240 = 400 frames: the left is 160 voice samples
    // then 240 of silence, the right 160 of silence then 240 of voice.
    Samples left = decoded(side1);
    left.resize(400, 8);
    Samples right(160, 8);
    const Samples second = decoded(side2);
    right.insert(right.end(), second.begin(), second.end());
    EXPECT_EQ(channel(r.samples, 0), left);
    EXPECT_EQ(channel(r.samples, 1), right);
}

TEST(AlawMixStream, ASideThatFallsSilentNeverCostsTheOtherItsAudio) {
    TempDir dir;
    Bytes all1;
    Bytes all2;
    {
        TAlawMixStream recorder(dir.file("r.wav"), false, 3);
        // Both sides talk for a second, then side 2 stops and side 1 goes on for ten.
        for (int block = 0; block < 550; ++block) {
            const Bytes b1 = voice(160, block);
            all1.insert(all1.end(), b1.begin(), b1.end());
            feed(recorder, 1, b1);
            if (block < 50) {
                const Bytes b2 = voice(160, 1000 + block);
                all2.insert(all2.end(), b2.begin(), b2.end());
                feed(recorder, 2, b2);
            }
        }
        // One write larger than the queue is kept whole as well.
        const Bytes big = voice(30000, 7);
        all1.insert(all1.end(), big.begin(), big.end());
        feed(recorder, 1, big);
    }
    const Recording r = readRecording(dir.file("r.wav"));
    EXPECT_EQ(channel(r.samples, 0), decoded(all1));
    // Side 2's first block came after side 1's had been written beside silence.
    Samples right(160, 8);
    const Samples spoken = decoded(all2);
    right.insert(right.end(), spoken.begin(), spoken.end());
    // Silence fills the rest of side 2. Side 1 holds 550 * 160 + 30000 = 118000 samples, side 2
    // only 160 of leading silence and 50 * 160 = 8000 of voice.
    right.resize(all1.size(), 8);
    EXPECT_EQ(channel(r.samples, 1), right);
}

TEST(AlawMixStream, MonoModesRecordTheirSideOnly) {
    TempDir dir;
    const Bytes side1 = voice(100, 1);
    const Bytes side2 = voice(70, 2);
    for (std::uint8_t mode : {1, 2}) {
        const std::string path = dir.file("m" + std::to_string(mode) + ".wav");
        {
            TAlawMixStream recorder(path, false, mode);
            feed(recorder, 1, side1);
            feed(recorder, 2, side2);
            // Side numbers other than 1 and 2 must add nothing to the file in either mode.
            feed(recorder, 3, side2);
            feed(recorder, 0, side1);
        }
        const Recording r = readRecording(path);
        EXPECT_TRUE(SameWaveFormat(r.format, WaveFormats[2]));
        EXPECT_EQ(r.samples, decoded(mode == 1 ? side1 : side2)) << int{mode};
    }
}

// The count of frames is what the file holds: never a side the mode leaves out, never
// audio still queued for the other side.
TEST(AlawMixStream, FramesWrittenCountsWhatTheFileTook) {
    struct Case {
        std::uint8_t mode;
        int side1;
        int side2;
        std::uint64_t beforeClose;
        std::uint64_t afterClose;
    };
    // In the third row side 1's 160 frames are written at once beside silence, while side 2's 240
    // stay queued until Close() brings the count to 400. In the last row side 2 is the only one
    // with audio, so its 50 frames need no wait.
    const Case cases[] = {
        {1, 100, 70, 100, 100},
        {2, 100, 70, 70, 70},
        {3, 160, 240, 160, 400},
        {3, 0, 50, 50, 50},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.mode} << " " << c.side1 << " " << c.side2);
        const std::string path = dir.file("f.wav");
        // The cases share one path, so the file of the previous case is removed first.
        std::filesystem::remove(path);
        TAlawMixStream recorder(path, false, c.mode);
        feed(recorder, 1, voice(c.side1, 1));
        feed(recorder, 2, voice(c.side2, 2));
        EXPECT_EQ(recorder.FramesWritten(), c.beforeClose);
        ASSERT_TRUE(recorder.Close());
        EXPECT_EQ(recorder.FramesWritten(), c.afterClose);
        const Recording r = readRecording(path);
        // A stereo frame is two samples, so 400 frames read back as 800.
        EXPECT_EQ(r.samples.size(), c.afterClose * (c.mode == 3 ? 2 : 1));
    }
}

TEST(AlawMixStream, ModeZeroCreatesNoFile) {
    TempDir dir;
    TAlawMixStream recorder(dir.file("none.wav"), false, 0);
    EXPECT_FALSE(recorder.IsOpen());
    // With no file behind it, the recorder must still accept a write, and Close() must report
    // success.
    feed(recorder, 1, voice(10, 1));
    EXPECT_TRUE(recorder.Close());
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.wav")));
}

TEST(AlawMixStream, Mp3WithoutTheEncoderBecomesWave) {
    TempDir dir;
    {
        // The override has to exist before the recorder, whose constructor already settles between
        // MP3 and WAV, as FileName() shows right after it.
        testing::LameLibraryOverride hidden("/nonexistent/libmp3lame.so.0");
        TAlawMixStream recorder(dir.file("call.mp3"), true, 3);
        EXPECT_EQ(recorder.FileName(), dir.file("call.wav"));
        feed(recorder, 1, voice(80, 1));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("call.mp3")));
    // 80 frames of side 1, each paired with a silent sample for side 2, make 160 samples.
    EXPECT_EQ(readRecording(dir.file("call.wav")).samples.size(), 160u);
    // Only the extension of the last path part is replaced, the dot in the folder name stays, and
    // a name without an extension gets one.
    EXPECT_EQ(TWavMP3SelectStream::WavFileNameOf("/a/b.c/rec.mp3"), "/a/b.c/rec.wav");
    EXPECT_EQ(TWavMP3SelectStream::WavFileNameOf("rec"), "rec.wav");
}

TEST(AlawMixStream, Mp3WhenTheEncoderIsThere) {
    if (!LameEncoderAvailable()) {
        GTEST_SKIP() << "libmp3lame.so.0 is not installed (scripts/install-deps)";
    }
    TempDir dir;
    {
        TAlawMixStream recorder(dir.file("call.mp3"), true, 2);
        EXPECT_EQ(recorder.FileName(), dir.file("call.mp3"));
        for (int i = 0; i < 50; ++i) {
            feed(recorder, 2, voice(160, i));
        }
    }
    const Bytes file = testing::readBytes(dir.file("call.mp3"));
    ASSERT_GT(file.size(), 1000u);  // 1 s at 16 kbit/s is 2000 bytes
    // An MPEG audio frame starts with a run of set sync bits, so its first byte is 0xFF.
    EXPECT_EQ(file[0], 0xFF);
}

TEST(AlawMixStream, AFileThatCannotBeCreatedLeavesTheRecorderClosed) {
    TempDir dir;
    try {
        // The folder "missing" is never created, so the constructor itself must throw; reaching
        // FAIL() means it returned normally.
        TAlawMixStream recorder(dir.file("missing/r.wav"), false, 3);
        FAIL() << "opened";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.text(), "File not found");
    }
}

}  // namespace
}  // namespace korvane
