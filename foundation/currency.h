// The 64-bit currency value: a signed integer holding the amount times 10000 (four
// decimal places, exact), stored as 8 bytes little-endian.
#pragma once

#include <cstdint>

#include "platform/base/bytes.h"

namespace korvane {

struct TCurrency {
    std::int64_t Raw = 0;  // amount x 10000

    // Rounds to the nearest 1/10000 (ties to even); throws ByteFormatError for NaN,
    // infinity or an amount outside the 64-bit range.
    static TCurrency FromDouble(double amount);
    double ToDouble() const { return static_cast<double>(Raw) / 10000.0; }

    bool operator==(const TCurrency&) const = default;
};

inline void writeCurrency(ByteWriter& out, TCurrency value) {
    out.i64(value.Raw);
}
inline TCurrency readCurrency(ByteReader& in) {
    return TCurrency{in.i64()};
}

}  // namespace korvane
