// The MP3 files of the call recorder: byte for byte what they have always been for the same
// voice, and whole at any moment of a call.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/codec/alaw.h"
#include "audio/codec/lame_interface.h"
#include "audio/recorder/alaw_mix_stream.h"
#include "tests/audio/audio_files.h"

namespace korvane {
namespace {

using testing::quoted;
using testing::readBytes;
using testing::run;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Speech-like A-law of one side: two tones and a little noise, different per side.
Bytes speechOfSide(int side, int bytes) {
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i);
        pcm[i] = static_cast<std::int16_t>(7000 * std::sin(t * 0.07 * side) +
                                           2500 * std::sin(t * 0.91 / side) +
                                           static_cast<double>((i * 7919 * side) % 601) - 300);
    }
    Bytes alaw(pcm.size());
    PcmToAlaw(pcm.data(), static_cast<int>(2 * pcm.size()), alaw.data());
    return alaw;
}

// One write of a side: `bytes` bytes of its voice, from where the side's last write ended.
struct Write {
    int side;
    int bytes;
};

// Plays the writes into a recorder; returns the A-law each side delivered.
struct Delivered {
    Bytes side1;
    Bytes side2;
};
Delivered record(TAlawMixStream& recorder, const std::vector<Write>& writes) {
    const Bytes all1 = speechOfSide(1, 80000);
    const Bytes all2 = speechOfSide(2, 80000);
    Delivered d;
    for (const Write& w : writes) {
        Bytes& mine = w.side == 1 ? d.side1 : d.side2;
        const Bytes& source = w.side == 1 ? all1 : all2;
        const Bytes piece(source.begin() + static_cast<std::ptrdiff_t>(mine.size()),
                          source.begin() + static_cast<std::ptrdiff_t>(mine.size() + w.bytes));
        recorder.WriteSide(w.side, piece.data(), w.bytes);
        mine.insert(mine.end(), piece.begin(), piece.end());
    }
    return d;
}

// A call as the line delivers it: each 20 ms the block received, then the block sent.
std::vector<Write> callBlocks(int blocks) {
    std::vector<Write> writes;
    for (int b = 0; b < blocks; ++b) {
        writes.push_back({1, 160});
        writes.push_back({2, 160});
    }
    return writes;
}

// A call whose sides do not keep step: side 2 starts late, one side falls silent for a while
// and catches up at once, blocks of several sizes, and side 1 ends longer.
std::vector<Write> unevenCall() {
    std::vector<Write> writes;
    for (int b = 0; b < 10; ++b) {
        writes.push_back({1, 160});
    }
    writes.push_back({2, 1600});
    for (int b = 0; b < 40; ++b) {
        writes.push_back({b % 3 == 0 ? 2 : 1, 80 + 40 * (b % 5)});
        writes.push_back({b % 3 == 0 ? 1 : 2, 160});
    }
    for (int b = 0; b < 25; ++b) {
        writes.push_back({1, 160});
    }
    writes.push_back({2, 4000});
    for (int b = 0; b < 30; ++b) {
        writes.push_back({1, 240});
        writes.push_back({2, 160});
    }
    return writes;
}

// FNV-1a, 64 bits: a fingerprint of a file's bytes.
std::uint64_t fingerprint(const Bytes& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::uint8_t b : bytes) {
        h = (h ^ b) * 0x100000001b3ULL;
    }
    return h;
}

std::string lameVersion() {
    TLame_EncDllInterface library;
    TBeVersion version;
    library.Load();
    library.Version(version);
    return std::to_string(version.byMajorVersion) + "." + std::to_string(version.byMinorVersion);
}

// What the recorder wrote for these calls with the encoder library 3.100, fixed before the
// recorder's encoding path was made cheaper: the same voice must still give the same file.
TEST(Mp3Recording, FilesStayByteForByteWhatTheyWere) {
    KORVANE_REQUIRE_LAME();
    if (lameVersion() != "3.100") {
        GTEST_SKIP() << "the fingerprints are of the MP3 encoder 3.100; this one is "
                     << lameVersion();
    }
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::vector<Write> writes;
        std::size_t size;
        std::uint64_t fingerprint;
    };
    const Case cases[] = {
        {"stereo call", TAlawMixStream::kModeStereo, callBlocks(150), 9720, 0x8d066db458c531c3ULL},
        {"stereo uneven", TAlawMixStream::kModeStereo, unevenCall(), 7992, 0x7cc9ae4f334bd9b5ULL},
        {"side 1 mono", TAlawMixStream::kModeSide1, unevenCall(), 5400, 0x638c447cd64db4acULL},
        {"side 2 mono", TAlawMixStream::kModeSide2, callBlocks(37), 2088, 0x5ae479a70aaf42a8ULL},
        {"stereo, nothing said", TAlawMixStream::kModeStereo, {}, 648, 0xaed6f4d1b7c6727cULL},
        {"mono, nothing said", TAlawMixStream::kModeSide1, {}, 504, 0x678ed97ba8bdf373ULL},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("r.mp3");
        {
            TAlawMixStream recorder(path, true, c.mode);
            record(recorder, c.writes);
            ASSERT_TRUE(recorder.Close());
        }
        const Bytes file = readBytes(path);
        EXPECT_EQ(file.size(), c.size);
        EXPECT_EQ(fingerprint(file), c.fingerprint) << std::hex << fingerprint(file);
    }
}

// Sample frames mpg123 decodes from an MP3 file of `channels` channels.
std::size_t decodedFrames(const TempDir& dir, const std::string& mp3, int channels) {
    const std::string raw = dir.file("decoded.raw");
    EXPECT_EQ(run("mpg123 -q -s " + quoted(mp3) + " > " + quoted(raw)), 0) << mp3;
    return readBytes(raw).size() / (2 * static_cast<std::size_t>(channels));
}

// A recording cut off at any moment of a call (the telephone killed, the machine off) is a
// file that decodes up to a little behind what the call delivered: the part of an encoder
// chunk not yet handed to the encoder and the encoder's own look-ahead, never more than
// four frames of 576 samples. Closing writes everything: the finished file decodes to
// exactly the sample frames the recorder wrote, the other side's silence at the end included.
TEST(Mp3Recording, ACutOffRecordingDecodesUpToALittleBehindAndCloseWritesTheRest) {
    KORVANE_REQUIRE_LAME();
    KORVANE_REQUIRE_TOOL("mpg123");
    constexpr std::size_t kMostBehind = 4 * 576;
    for (const std::uint8_t mode : {TAlawMixStream::kModeStereo, TAlawMixStream::kModeSide1}) {
        SCOPED_TRACE(int{mode});
        const int channels = mode == TAlawMixStream::kModeStereo ? 2 : 1;
        TempDir dir;
        const std::string path = dir.file("call.mp3");
        const std::string cut = dir.file("cut.mp3");
        TAlawMixStream recorder(path, true, mode);
        const std::vector<Write> call = callBlocks(150);
        // A cut every 0.26 s; the pieces start each side's voice again, which does not matter.
        constexpr std::ptrdiff_t kPiece = 26;
        for (auto from = call.begin(); from != call.end();) {
            const auto to = call.end() - from > kPiece ? from + kPiece : call.end();
            record(recorder, std::vector<Write>(from, to));
            from = to;
            std::filesystem::copy_file(path, cut,
                                       std::filesystem::copy_options::overwrite_existing);
            const std::size_t taken = recorder.FramesWritten();
            const std::size_t decoded = decodedFrames(dir, cut, channels);
            EXPECT_GE(decoded + kMostBehind, taken) << "cut after " << taken << " frames";
            EXPECT_LE(decoded, taken + 576) << "cut after " << taken << " frames";
        }
        ASSERT_TRUE(recorder.Close());
        EXPECT_EQ(decodedFrames(dir, path, channels), recorder.FramesWritten());
    }
}

}  // namespace
}  // namespace korvane
