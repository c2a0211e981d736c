/*
 * Translates between line A-law bytes and 16-bit samples through two tables computed at compile
 * time, so that each conversion is a single lookup. The decode table comes from the level
 * magnitudes, the encode table from a list of magnitude intervals and the level each one gets.
 * Both depend on the byte layout set by lineByte, which the decode side undoes step by step. The
 * public functions share no changing state.
 */
#include "audio/codec/alaw.h"

#include <array>
#include <cstring>

namespace korvane {
namespace {

// Decoded magnitude of each quantizer level 0..127.
constexpr std::array<std::int16_t, 128> kLevelMagnitude = {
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

// The encoder's magnitude intervals from the bottom: `count` intervals of `width` each take
// the next `count` entries of kEncodedLevels. The last group runs to the top of the range.
struct IntervalGroup {
    int count;
    // A width of 0 marks the open last group, which buildEncodeTable ends at its own fixed limit.
    int width;
};
constexpr std::array<IntervalGroup, 9> kIntervalGroups = {{
    {1, 12},     // 0-11
    {23, 16},    // 12-379
    {16, 32},    // 380-891
    {16, 64},    // 892-1915
    {16, 128},   // 1916-3963
    {16, 256},   // 3964-8059
    {16, 512},   // 8060-16251
    {14, 1024},  // 16252-30587
    {1, 0},      // 30588 and above
}};

// The missing levels (0, 26, 28, 30, 32, 45, 47, 63 and 80) decode to the same magnitude as a
// listed neighbour, so no decoded value is out of the encoder's reach.
constexpr std::array<std::uint8_t, 119> kEncodedLevels = {
    1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,
    18,  19,  20,  21,  22,  23,  24,  25,  27,  29,  31,  33,  34,  35,  36,  37,  38,
    39,  40,  41,  42,  43,  44,  46,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,
    58,  59,  60,  61,  62,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
    76,  77,  78,  79,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,
    94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,
    111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

constexpr std::uint8_t reverseBits(std::uint8_t v) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<std::uint8_t>((r << 1) | ((v >> i) & 1));
    }
    return r;
}

// The line octet of a sign (1 = negative) and level.
constexpr std::uint8_t lineByte(bool negative, int level) {
    // Sample 0 has level 1: 0x01 ^ 0x55 is 0x54, which reversed gives 0x2A, the silence byte.
    return reverseBits(static_cast<std::uint8_t>(((negative ? 0x80 : 0) | level) ^ 0x55));
}

constexpr std::array<std::int16_t, 256> buildDecodeTable() {
    std::array<std::int16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        // Undoes lineByte in the opposite order, reversal first. Byte 0x2A becomes 0x54, then
        // 0x01, so it decodes to the magnitude of level 1, which is 8.
        const int v = reverseBits(static_cast<std::uint8_t>(b)) ^ 0x55;
        const std::int16_t magnitude = kLevelMagnitude[v & 0x7F];
        table[b] = (v & 0x80) ? static_cast<std::int16_t>(-magnitude) : magnitude;
    }
    return table;
}

// The table is written interval by interval, each interval at once for its positive and
// its mirrored negative samples (entry x + 32768 holds sample x).
constexpr std::array<std::uint8_t, 65536> buildEncodeTable() {
    std::array<std::uint8_t, 65536> table{};
    int magnitude = 0;
    std::size_t next = 0;
    for (const IntervalGroup& group : kIntervalGroups) {
        for (int i = 0; i < group.count; ++i, ++next) {
            // Sample 100 falls in the interval 92-107, the seventh entry, and gets level 7, which
            // decodes to 104.
            const int level = kEncodedLevels[next];
            const std::uint8_t positive = lineByte(false, level);
            const std::uint8_t negative = lineByte(true, level);
            // The end is exclusive, so 32769 takes in magnitude 32768, which sample -32768 needs.
            const int end = group.width == 0 ? 32769 : magnitude + group.width;
            for (; magnitude < end; ++magnitude) {
                // Magnitude 32768 has no positive sample; its index would be 65536, one past the
                // table.
                if (magnitude <= 32767) {
                    table[32768 + magnitude] = positive;
                }
                // Without this test the negative code would overwrite the positive one at entry
                // 32768, and sample 0 would no longer encode as silence.
                if (magnitude > 0) {
                    table[32768 - magnitude] = negative;
                }
            }
        }
    }
    if (next != kEncodedLevels.size() || magnitude != 32769) {
        // Reached while the constexpr table is being built, a throw is a compile error, so a wrong
        // interval list cannot get into a program.
        throw "the interval description must use every level once and cover 0..32768";
    }
    return table;
}

constexpr std::array<std::int16_t, 256> kDecodeTable = buildDecodeTable();
constexpr std::array<std::uint8_t, 65536> kEncodeTable = buildEncodeTable();

static_assert(kEncodeTable[32768] == kAlawSilence, "sample 0 must encode as the silence byte");
// Reversal moves the sign to the lowest bit, so the two codes of a level differ only there.
static_assert(lineByte(false, 127) == 0x54 && lineByte(true, 127) == 0x55);

}  // namespace

std::int16_t AlawToPcmSample(std::uint8_t alaw) {
    return kDecodeTable[alaw];
}

std::uint8_t PcmToAlawSample(std::int16_t sample) {
    // The sum is computed as int, so -32768 maps to entry 0 and 32767 to entry 65535 without
    // wrapping.
    return kEncodeTable[sample + 32768];
}

void AlawToPcm(const std::uint8_t* source, int count, std::int16_t* dest) {
    for (int i = 0; i < count; ++i) {
        dest[i] = kDecodeTable[source[i]];
    }
}

void AlawPairsToPcm(const std::uint8_t* left, const std::uint8_t* right, int count,
                    std::int16_t* dest) {
    for (int i = 0; i < count; ++i) {
        dest[2 * i] = kDecodeTable[left[i]];
        dest[2 * i + 1] = kDecodeTable[right[i]];
    }
}

void PcmToAlaw(const std::int16_t* source, int byteCount, std::uint8_t* dest) {
    const int samples = byteCount / 2;
    for (int i = 0; i < samples; ++i) {
        dest[i] = kEncodeTable[source[i] + 32768];
    }
}

void FillAlawSilence(std::uint8_t* dest, int count) {
    // A negative count cast to size_t would make memset run far past the buffer.
    if (count > 0) {
        std::memset(dest, kAlawSilence, static_cast<std::size_t>(count));
    }
}

}  // namespace korvane
