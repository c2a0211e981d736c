/*
 * Converts between 16-bit linear samples and the bytes of the simulated B channel. Each direction
 * joins an A-law step with a reversal of the bit order.
 */
#include "tools/isdnsim/alaw.h"

namespace isdnsim {
namespace {

std::uint8_t reverseBits(std::uint8_t b) {
    // Swaps nibbles, then pairs, then single bits: 0x01 becomes 0x10, 0x40 and at last 0x80.
    b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// G.711 A-law of a 16-bit sample (the 13-bit magnitude is the sample shifted right by 3).
std::uint8_t linearToAlaw(std::int16_t sample) {
    int value = sample >> 3;
    std::uint8_t sign = 0x80;
    if (value < 0) {
        // The extra -1 maps -4096 to 4095, so the lowest sample still fits the top segment.
        value = -value - 1;
        sign = 0x00;
    }
    std::uint8_t code;
    if (value < 32) {
        code = static_cast<std::uint8_t>(value >> 1);
    } else {
        int segment = 1;
        // Sample 1000 gives value 125, segment 2 and code 0x2F; with sign and XOR that is 0xFA.
        while (segment < 7 && value >= (32 << segment)) {
            ++segment;
        }
        if (value >= 4096) {
            value = 4095;
        }
        code = static_cast<std::uint8_t>((segment << 4) | ((value >> segment) & 0x0F));
    }
    return static_cast<std::uint8_t>((code | sign) ^ 0x55);
}

std::int16_t alawToLinear(std::uint8_t alaw) {
    alaw ^= 0x55;
    const int segment = (alaw >> 4) & 0x07;
    // Adding 8 aims at the middle of the step: 0xFA decodes to 1008.
    int value = ((alaw & 0x0F) << 4) + 8;
    if (segment > 0) {
        value = (value + 0x100) << (segment - 1);
    }
    return static_cast<std::int16_t>((alaw & 0x80) ? value : -value);
}

}  // namespace

std::uint8_t linearToLine(std::int16_t sample) {
    return reverseBits(linearToAlaw(sample));
}

std::int16_t lineToLinear(std::uint8_t byte) {
    return alawToLinear(reverseBits(byte));
}

}  // namespace isdnsim
