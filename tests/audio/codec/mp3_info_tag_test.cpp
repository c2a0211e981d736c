#include "audio/codec/mp3_info_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace korvane {
namespace {

using Header = std::array<std::uint8_t, 4>;

TEST(Mp3InfoTag, OnlyLayerThreeFrameHeadersAreRead) {
    struct Case {
        const char* what;
        Header bytes;
        bool read;
    };
    const Case cases[] = {
        {"MPEG-2.5 16 kbit/s 8 kHz mono with CRC", {0xFF, 0xE2, 0x28, 0xC4}, true},
        {"MPEG-1 128 kbit/s 44.1 kHz joint stereo", {0xFF, 0xFB, 0x90, 0x64}, true},
        {"no sync", {0xFF, 0x02, 0x28, 0xC4}, false},
        {"reserved version", {0xFF, 0xEA, 0x28, 0xC4}, false},
        {"Layer II", {0xFF, 0xFD, 0x90, 0x64}, false},
        {"free bitrate", {0xFF, 0xFB, 0x00, 0x64}, false},
        {"bad bitrate", {0xFF, 0xFB, 0xF0, 0x64}, false},
        {"reserved sample rate", {0xFF, 0xFB, 0x9C, 0x64}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseMp3FrameHeader(c.bytes).has_value(), c.read) << c.what;
    }
    EXPECT_FALSE(ParseMp3FrameHeader(std::span<const std::uint8_t>(cases[0].bytes).first(3)));
}

// Where the library's tag does not fit, ours takes the smallest bitrate of the stream's kind
// that holds header, side information, the 120-byte Xing block and the 36-byte LAME
// extension; the blank placeholder is that header without CRC and zeros.
TEST(Mp3InfoTag, TheTagFrameIsTheSmallestOfTheStreamsKindThatHoldsIt) {
    struct Case {
        const char* what;
        Header audio;
        bool libraryTagFits;
        std::size_t tagBytes;
        std::uint8_t tagBitrateIndex;
    };
    const Case cases[] = {
        // 144-byte frames; 24 kbit/s: 216 bytes hold 4 + 9 + 156.
        {"8 kHz mono 16 kbit/s", {0xFF, 0xE2, 0x28, 0xC4}, false, 216, 3},
        // 216 bytes hold 4 + 2 + 17 + 156: the library writes its own.
        {"8 kHz stereo 24 kbit/s", {0xFF, 0xE2, 0x38, 0x04}, true, 216, 3},
        // MPEG-1: 104-byte frames; 56 kbit/s: 182 bytes hold 4 + 17 + 156.
        {"44.1 kHz mono 32 kbit/s", {0xFF, 0xFB, 0x12, 0xC4}, false, 182, 4},
        // 64 kbit/s: 208 bytes hold 4 + 32 + 156.
        {"44.1 kHz stereo 32 kbit/s", {0xFF, 0xFB, 0x10, 0x04}, false, 208, 5},
        // MPEG-2: 48 kbit/s gives 156 bytes, 56 kbit/s 182.
        {"22.05 kHz mono 16 kbit/s", {0xFF, 0xF3, 0x20, 0xC4}, false, 182, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Mp3FrameHeader> audio = ParseMp3FrameHeader(c.audio);
        ASSERT_TRUE(audio.has_value());
        EXPECT_EQ(audio->HoldsInfoTag(), c.libraryTagFits);
        const std::vector<std::uint8_t> frame = Mp3InfoTagFrame(*audio);
        ASSERT_EQ(frame.size(), c.tagBytes);
        EXPECT_EQ(frame[0], 0xFF);
        EXPECT_EQ(frame[1], c.audio[1] | 0x01) << "version and layer kept, no CRC";
        EXPECT_EQ(frame[2] >> 4, c.tagBitrateIndex);
        EXPECT_EQ(frame[2] & 0x0F, c.audio[2] & 0x0D) << "sample rate kept, no padding";
        EXPECT_EQ(frame[3] >> 6, c.audio[3] >> 6) << "channel mode kept";
        EXPECT_TRUE(std::all_of(frame.begin() + 4, frame.end(), [](auto b) { return b == 0; }));
    }
}

// The checksum of the tag (CRC-16 with the reflected polynomial 0x8005 from 0), on the
// usual check string; it can be carried on over pieces.
TEST(Mp3InfoTag, TagCrcIsTheArcCrc16) {
    const std::string check = "123456789";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(check.data()),
                                              check.size());
    EXPECT_EQ(Mp3TagCrc(bytes), 0xBB3D);
    EXPECT_EQ(Mp3TagCrc(bytes.subspan(4), Mp3TagCrc(bytes.first(4))), 0xBB3D);
}

}  // namespace
}  // namespace korvane
