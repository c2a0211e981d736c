/*
 * Checks the mixing of two PCM streams, by averaging and by saturating addition, on small tables
 * of inputs that include the extremes of each sample width. Lengths are passed in bytes, so a
 * single 16-bit sample has a count of 2.
 */
#include "audio/codec/pcm_mix.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

TEST(PcmMix, Sixteen) {
    struct Case {
        std::int16_t a, b, average, saturated;
    };
    // Averages round toward zero: -3 and 0 give -1, where an arithmetic shift would give -2. The
    // sum must be formed wider than 16 bits: 30000 + 10000 is 40000, averaged to 20000 but
    // saturated to 32767.
    const Case cases[] = {
        {30000, 10000, 20000, 32767},
        {-30000, -10000, -20000, -32768},
        {-3, 0, -1, -3},
        {3, 0, 1, 3},
        {32767, 32767, 32767, 32767},
        {-32768, -32768, -32768, -32768},
        {-32768, 32767, 0, -1},
        {100, -50, 25, 50},
    };
    for (const Case& c : cases) {
        std::int16_t out = 0;
        MixPcm16Average(&c.a, &c.b, &out, 2);
        EXPECT_EQ(out, c.average) << c.a << " " << c.b;
        MixPcm16Saturate(&c.a, &c.b, &out, 2);
        EXPECT_EQ(out, c.saturated) << c.a << " " << c.b;
    }
}

TEST(PcmMix, CountsAreBytesAndTheOddByteIsIgnored) {
    const std::vector<std::int16_t> a = {10, 20, 30};
    const std::vector<std::int16_t> b = {10, 20, 30};
    std::vector<std::int16_t> out(3, 7);
    // Five bytes are two whole samples, so the third output keeps its 7.
    MixPcm16Saturate(a.data(), b.data(), out.data(), 5);
    EXPECT_EQ(out, (std::vector<std::int16_t>{20, 40, 7}));
    MixPcm16Average(a.data(), b.data(), out.data(), 0);
    EXPECT_EQ(out, (std::vector<std::int16_t>{20, 40, 7}));
}

TEST(PcmMix, EightBitAverage) {
    const std::vector<std::uint8_t> a = {0, 255, 128, 1};
    const std::vector<std::uint8_t> b = {255, 255, 0, 0};
    std::vector<std::uint8_t> out(4, 0);
    MixPcm8Average(a.data(), b.data(), out.data(), 4);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{127, 255, 64, 0}));
}

}  // namespace
}  // namespace korvane
