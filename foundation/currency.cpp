#include "foundation/currency.h"

#include <cmath>
#include <string>

namespace korvane {

TCurrency TCurrency::FromDouble(double amount) {
    const double scaled = std::nearbyint(amount * 10000.0);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 ||
        scaled < -9223372036854775808.0) {
        throw ByteFormatError("the amount " + std::to_string(amount) +
                              " is outside the range of a currency value");
    }
    return TCurrency{static_cast<std::int64_t>(scaled)};
}

}  // namespace korvane
