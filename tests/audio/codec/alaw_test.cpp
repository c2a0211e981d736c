/*
 * Checks the A-law coder exhaustively, over all 256 bytes and all 65536 samples, against a model
 * kept in the test. The model splits a line byte into sign and level, looks up the level's decoded
 * magnitude in a table, and computes the level expected for a sample by arithmetic. Round trips,
 * interval edges and fixed bytes then pin down single values. The block functions are checked
 * last, mainly for what they leave untouched.
 */
#include "audio/codec/alaw.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <numeric>
#include <vector>

namespace korvane {
namespace {

// The decoded magnitudes of levels 0..127 as the line convention lists them.
constexpr std::array<int, 128> kMagnitudes = {
    8,     8,     24,    40,    56,    72,    88,    104,   120,   132,   148,   164,   180,
    196,   212,   228,   244,   260,   276,   292,   308,   324,   340,   356,   372,   396,
    396,   428,   428,   460,   460,   492,   492,   524,   556,   588,   620,   652,   684,
    716,   748,   780,   812,   844,   876,   924,   924,   988,   988,   1052,  1116,  1180,
    1244,  1308,  1372,  1436,  1500,  1564,  1628,  1692,  1756,  1820,  1884,  1980,  1980,
    2108,  2236,  2364,  2492,  2620,  2748,  2876,  3004,  3132,  3260,  3388,  3516,  3644,
    3772,  3900,  3900,  4092,  4348,  4604,  4860,  5116,  5372,  5628,  5884,  6140,  6396,
    6652,  6908,  7164,  7420,  7676,  7932,  8316,  8828,  9340,  9852,  10364, 10876, 11388,
    11900, 12412, 12924, 13436, 13948, 14460, 14972, 15484, 15996, 16764, 17788, 18812, 19836,
    20860, 21884, 22908, 23932, 24956, 25980, 27004, 28028, 29052, 30076, 31100};

// Sign and level of a line byte: bits reversed, XOR 0x55, bit 7 the sign (1 negative).
struct SignLevel {
    bool negative;
    int level;
};
// For example 0x2A reversed is 0x54, and XOR 0x55 gives 0x01: positive, level 1. 0x55 reversed is
// 0xAA, which gives 0xFF: negative, level 127.
SignLevel unpack(std::uint8_t byte) {
    int reversed = 0;
    for (int i = 0; i < 8; ++i) {
        reversed |= ((byte >> i) & 1) << (7 - i);
    }
    const int v = reversed ^ 0x55;
    return {(v & 0x80) != 0, v & 0x7F};
}

// The encoder's level for a magnitude, computed the way a segmented quantizer with a bias
// of 132 cuts the axis (independent of the interval list the library is built from).
int expectedLevel(int m) {
    // Level 0 is not used: it decodes to 8 just as level 1 does.
    if (m < 12) {
        return 1;
    }
    if (m < 380) {
        return 2 + (m - 12) / 16;
    }
    // Has to come before the segment arithmetic, which would reach level 128 at 31612 and no
    // longer fit into 7 bits.
    if (m >= 30588) {
        return 127;
    }
    const int biased = m + 132;
    // The bias puts the segment starts on powers of two: 380 + 132 = 512 is 10 bits wide and opens
    // segment 0, 892 + 132 = 1024 opens segment 1.
    const int segment = std::bit_width(static_cast<unsigned>(biased)) - 10;
    const int index = (biased >> (segment + 5)) & 15;
    // The uneven offsets step over levels that share their magnitude with a neighbour. In segment
    // 0 the first four indexes give 25, 27, 29 and 31, and index 4 goes on at 33.
    switch (segment) {
        case 0:
            return index < 4 ? 25 + 2 * index : 29 + index;
        case 1:
            return index == 0 ? 46 : 47 + index;
        case 2:
            return 64 + index;
        case 3:
            return 81 + index;
        case 4:
            return 97 + index;
        default:
            return 113 + index;
    }
}

TEST(Alaw, EveryByteDecodesToTheMagnitudeOfItsLevelWithItsSign) {
    for (int b = 0; b < 256; ++b) {
        const SignLevel sl = unpack(static_cast<std::uint8_t>(b));
        const int want = sl.negative ? -kMagnitudes[sl.level] : kMagnitudes[sl.level];
        EXPECT_EQ(AlawToPcmSample(static_cast<std::uint8_t>(b)), want) << "byte " << b;
    }
}

TEST(Alaw, EverySampleEncodesToTheLevelOfItsInterval) {
    for (int x = -32768; x <= 32767; ++x) {
        const SignLevel sl = unpack(PcmToAlawSample(static_cast<std::int16_t>(x)));
        ASSERT_EQ(sl.negative, x < 0) << "sample " << x;
        // The negation is done in int, where 32768 fits. ASSERT ends the test at the first
        // mismatch instead of reporting thousands.
        ASSERT_EQ(sl.level, expectedLevel(x < 0 ? -x : x)) << "sample " << x;
    }
}

TEST(Alaw, EncodingADecodedValueGivesBackTheByteForEveryProducedLevel) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const int level = unpack(byte).level;
        // Each of these levels decodes to the same magnitude as a neighbour, and the encoder picks
        // the neighbour: 25 and 26 both give 396, which encodes to 25.
        if (level == 0 || level == 26 || level == 28 || level == 30 || level == 32 || level == 45 ||
            level == 47 || level == 63 || level == 80) {
            continue;  // never produced by the encoder
        }
        EXPECT_EQ(PcmToAlawSample(AlawToPcmSample(byte)), byte) << "byte " << b;
    }
}

TEST(Alaw, BoundariesOfTheQuantizer) {
    struct Case {
        int sample;
        bool negative;
        int level;
    };
    // Most cases are pairs on both sides of an interval edge, such as 891 at level 44 and 892 at
    // 46, with 45 skipped.
    const Case cases[] = {
        {0, false, 1},       {-1, true, 1},       {11, false, 1},      {12, false, 2},
        {379, false, 24},    {380, false, 25},    {891, false, 44},    {892, false, 46},
        {1915, false, 62},   {1916, false, 64},   {3963, false, 79},   {3964, false, 81},
        {8059, false, 96},   {8060, false, 97},   {16251, false, 112}, {16252, false, 113},
        {30587, false, 126}, {30588, false, 127}, {32767, false, 127}, {-30587, true, 126},
        {-30588, true, 127}, {-32768, true, 127},
    };
    for (const Case& c : cases) {
        const SignLevel sl = unpack(PcmToAlawSample(static_cast<std::int16_t>(c.sample)));
        EXPECT_EQ(sl.negative, c.negative) << c.sample;
        EXPECT_EQ(sl.level, c.level) << c.sample;
    }
}

TEST(Alaw, NamedBytes) {
    EXPECT_EQ(PcmToAlawSample(0), 0x2A);
    // The sign survives even in the lowest level, so 0 and -1 give different bytes.
    EXPECT_EQ(PcmToAlawSample(-1), 0x2B);
    EXPECT_EQ(PcmToAlawSample(32767), 0x54);
    EXPECT_EQ(PcmToAlawSample(30588), 0x54);
    EXPECT_EQ(PcmToAlawSample(-32768), 0x55);
    EXPECT_EQ(PcmToAlawSample(-30588), 0x55);
    EXPECT_EQ(AlawToPcmSample(0x2A), 8);
    EXPECT_EQ(AlawToPcmSample(0x2B), -8);
    // Level 0 can still be decoded, although encoding 8 gives 0x2A.
    EXPECT_EQ(AlawToPcmSample(0xAA), 8);
    EXPECT_EQ(AlawToPcmSample(0x54), 31100);
    EXPECT_EQ(AlawToPcmSample(0x55), -31100);
    EXPECT_EQ(kAlawSilence, 0x2A);
}

TEST(Alaw, BlockConversionsHonourTheirCounts) {
    const std::vector<std::int16_t> pcm = {0, -1, 32767, -32768};
    // The filler 0xEE shows which bytes a call has written.
    std::vector<std::uint8_t> alaw(4, 0xEE);

    PcmToAlaw(pcm.data(), 7, alaw.data());  // 3 samples, the odd byte ignored
    EXPECT_EQ(alaw, (std::vector<std::uint8_t>{0x2A, 0x2B, 0x54, 0xEE}));

    std::fill(alaw.begin(), alaw.end(), 0xEE);
    PcmToAlaw(pcm.data(), 0, alaw.data());
    PcmToAlaw(pcm.data(), -4, alaw.data());
    // One byte is less than a sample, so nothing is written.
    PcmToAlaw(pcm.data(), 1, alaw.data());
    EXPECT_EQ(alaw, std::vector<std::uint8_t>(4, 0xEE));

    std::vector<std::int16_t> back(4, 99);
    // Here the count is in line bytes, one for each sample, while PcmToAlaw counts PCM bytes.
    AlawToPcm(std::vector<std::uint8_t>{0x2A, 0x55, 0x54}.data(), 3, back.data());
    EXPECT_EQ(back, (std::vector<std::int16_t>{8, -31100, 31100, 99}));
    AlawToPcm(alaw.data(), -1, back.data());
    EXPECT_EQ(back[0], 8);

    // Two streams into pairs: every byte value on each side, against the other side's
    // bytes in reverse; nothing beyond the count, nothing for a count <= 0.
    std::vector<std::uint8_t> left(256);
    std::iota(left.begin(), left.end(), 0);
    const std::vector<std::uint8_t> right(left.rbegin(), left.rend());
    // The one element beyond the 256 pairs catches a write past the end.
    std::vector<std::int16_t> pairs(2 * 256 + 1, 99);
    AlawPairsToPcm(left.data(), right.data(), 256, pairs.data());
    for (std::size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(pairs[2 * i], AlawToPcmSample(left[i])) << i;
        EXPECT_EQ(pairs[2 * i + 1], AlawToPcmSample(right[i])) << i;
    }
    EXPECT_EQ(pairs.back(), 99);
    // The target is shifted by one so that a stray write would put a left sample where a right one
    // stands.
    AlawPairsToPcm(left.data(), right.data(), -2, pairs.data() + 1);
    EXPECT_EQ(pairs[1], AlawToPcmSample(255));
}

TEST(Alaw, FillSilence) {
    std::vector<std::uint8_t> buffer(5, 0);
    FillAlawSilence(buffer.data(), 0);
    FillAlawSilence(buffer.data(), -3);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(5, 0));
    // One byte less than the buffer holds, so the last 0 must survive.
    FillAlawSilence(buffer.data(), 4);
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0x2A, 0x2A, 0x2A, 0x2A, 0}));
}

}  // namespace
}  // namespace korvane
