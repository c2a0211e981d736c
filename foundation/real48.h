// The 6-byte real of the stored records (the Turbo Pascal Real48 format).
//
// Byte 0 is the exponent with bias 129 (0 means the value 0, whatever the other bytes
// hold); bytes 1 to 5 hold the 39-bit fraction, least significant byte first, with the
// sign in the top bit of byte 5:
//   value = (-1)^sign x 2^(exponent - 129) x (1 + fraction / 2^39).
// The range is about 2.9e-39 to 1.7e38 with 11 to 12 significant digits.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/base/bytes.h"

namespace korvane {

using Real48Bytes = std::array<std::uint8_t, 6>;

// Exact: every 6-byte real is a double.
double decodeReal48(std::span<const std::uint8_t, 6> bytes);
// Rounds to the nearest 6-byte real (ties to even). Values too small for the format give 0;
// throws ByteFormatError for an infinity, a NaN or a value too large for the format.
Real48Bytes encodeReal48(double value);

inline void writeReal48(ByteWriter& out, double value) {
    const Real48Bytes b = encodeReal48(value);
    out.bytes(b);
}
inline double readReal48(ByteReader& in) {
    return decodeReal48(std::span<const std::uint8_t, 6>(in.bytes(6).data(), 6));
}

}  // namespace korvane
