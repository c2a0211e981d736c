#include "audio/codec/g711.h"

namespace korvane {

std::int16_t G711AlawToLinear(std::uint8_t octet) {
    // Even bits are inverted on the wire; bit 7 set means a positive sample.
    const int v = octet ^ 0x55;
    const int segment = (v >> 4) & 0x07;
    const int mantissa = v & 0x0F;
    int magnitude = (mantissa << 4) + 8;
    if (segment > 0) {
        magnitude = (magnitude + 0x100) << (segment - 1);
    }
    return static_cast<std::int16_t>((v & 0x80) ? magnitude : -magnitude);
}

std::int16_t G711MulawToLinear(std::uint8_t octet) {
    // All bits are inverted on the wire; the segment values carry a bias of 0x84.
    const int v = ~octet & 0xFF;
    const int exponent = (v >> 4) & 0x07;
    const int mantissa = v & 0x0F;
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return static_cast<std::int16_t>((v & 0x80) ? -magnitude : magnitude);
}

}  // namespace korvane
