/*
 * Converts between double and the 6-byte real by handling the 39-bit fraction as an integer and
 * scaling with powers of two. Decoding puts back the leading 1 that the format leaves out;
 * encoding removes it, rounds, and then checks the exponent range.
 */
#include "foundation/real48.h"

#include <cmath>
#include <string>

namespace korvane {

namespace {
constexpr std::uint64_t kFractionOne = std::uint64_t{1} << 39;
}

double decodeReal48(std::span<const std::uint8_t, 6> b) {
    if (b[0] == 0) {
        return 0.0;
    }
    std::uint64_t fraction = b[5] & 0x7F;
    for (int i = 4; i >= 1; --i) {
        fraction = (fraction << 8) | b[i];
    }
    // The extra -39 undoes the integer scaling: exponent byte 129 with a zero fraction gives 2^39
    // x 2^-39 = 1.
    const double magnitude =
        std::ldexp(static_cast<double>(kFractionOne + fraction), b[0] - 129 - 39);
    return (b[5] & 0x80) != 0 ? -magnitude : magnitude;
}

Real48Bytes encodeReal48(double value) {
    if (!std::isfinite(value)) {
        throw ByteFormatError("a 6-byte real cannot hold an infinity or a NaN");
    }
    Real48Bytes out{};
    if (value == 0.0) {
        return out;
    }
    int exp2 = 0;
    const double mantissa = std::frexp(std::fabs(value), &exp2);  // [0.5, 1)
    // value = (2 * mantissa) * 2^(exp2 - 1), 2 * mantissa in [1, 2).
    auto fraction =
        static_cast<std::uint64_t>(std::nearbyint(std::ldexp(2.0 * mantissa - 1.0, 39)));
    // For 10, frexp gives 0.625 and 4, so the fraction is 0.25 x 2^39 and the exponent byte 132.
    int exponent = exp2 - 1 + 129;
    // 2^39 does not fit in 39 bits and would spill into the sign bit. The range checks come
    // afterwards because this step can raise the exponent.
    if (fraction == kFractionOne) {  // rounded up to the next power of two
        fraction = 0;
        ++exponent;
    }
    if (exponent < 1) {
        return out;  // below the smallest 6-byte real
    }
    if (exponent > 255) {
        throw ByteFormatError("the value " + std::to_string(value) +
                              " is too large for a 6-byte real");
    }
    out[0] = static_cast<std::uint8_t>(exponent);
    for (int i = 1; i <= 5; ++i) {
        out[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
    }
    if (value < 0) {
        out[5] |= 0x80;
    }
    return out;
}

}  // namespace korvane
