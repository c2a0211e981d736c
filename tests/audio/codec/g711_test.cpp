/*
 * Checks the G.711 decoders for A-law and mu-law against sox over all 256 octets, and against a
 * few fixed values that need no outside tool. These functions are not interchangeable with those
 * of alaw.h: 0x55 decodes to -8 here and to -31100 there.
 */
#include "audio/codec/g711.h"

#include <gtest/gtest.h>

#include "tests/audio/audio_files.h"

namespace korvane {
namespace {

using testing::quoted;
using testing::readBytes;
using testing::run;
using testing::TempDir;
using testing::writeBytes;

// sox decodes every octet 0..255 as G.711; ours must agree on each.
void expectSameAsSox(const char* encoding, std::int16_t (*decode)(std::uint8_t)) {
    TempDir dir;
    std::vector<std::uint8_t> octets(256);
    for (int i = 0; i < 256; ++i) {
        octets[i] = static_cast<std::uint8_t>(i);
    }
    writeBytes(dir.file("in.raw"), octets);
    // Raw files have no header, so the command spells out rate, channels and encoding; -L gives
    // the low byte first, as samplesOf reads it.
    ASSERT_EQ(run(std::string("sox -t raw -r 8000 -c 1 -e ") + encoding + " -b 8 " +
                  quoted(dir.file("in.raw")) + " -t raw -e signed -b 16 -L " +
                  quoted(dir.file("out.raw"))),
              0);
    const std::vector<std::int16_t> soxSamples = testing::samplesOf(readBytes(dir.file("out.raw")));
    // Guards the indexing below, should sox write fewer samples.
    ASSERT_EQ(soxSamples.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(decode(static_cast<std::uint8_t>(i)), soxSamples[i])
            << encoding << " octet " << i;
    }
}

TEST(G711, AlawDecodesAsSoxDoes) {
    // Stays in the test body, because a skip returns only from the function it stands in.
    KORVANE_REQUIRE_TOOL("sox");
    expectSameAsSox("a-law", G711AlawToLinear);
}

TEST(G711, MulawDecodesAsSoxDoes) {
    KORVANE_REQUIRE_TOOL("sox");
    expectSameAsSox("mu-law", G711MulawToLinear);
}

TEST(G711, KnownValues) {
    EXPECT_EQ(G711AlawToLinear(0xD5), 8);
    EXPECT_EQ(G711AlawToLinear(0x55), -8);
    EXPECT_EQ(G711AlawToLinear(0xAA), 32256);
    EXPECT_EQ(G711MulawToLinear(0xFF), 0);
    EXPECT_EQ(G711MulawToLinear(0x80), 32124);
    EXPECT_EQ(G711MulawToLinear(0x00), -32124);
}

}  // namespace
}  // namespace korvane
