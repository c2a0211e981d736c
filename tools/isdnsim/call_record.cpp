/*
 * Turns a call's charge and its moments into short record texts, keeping no state between calls.
 */
#include "tools/isdnsim/call_record.h"

#include <cstdio>

namespace isdnsim {

std::string CallRecord::chargeText(const ChargeAtEnd& charge) {
    char text[64];
    switch (charge.kind) {
        case ChargeAtEnd::Kind::None:
            return {};
        case ChargeAtEnd::Kind::Free:
            return "free";
        case ChargeAtEnd::Kind::Units:
            std::snprintf(text, sizeof text, "%u units", charge.units);
            return text;
        case ChargeAtEnd::Kind::Currency: {
            // The multiplier counts in powers of ten from one thousandth (0) up.
            double value = charge.amount;
            // An amount of 15 with multiplier 2 grows to 1500 thousandths, printed below as 1.500
            // before the currency.
            for (unsigned i = 0; i < charge.multiplier; ++i) {
                value *= 10;
            }
            std::snprintf(text, sizeof text, "%.3f %s", value / 1000, charge.currency.c_str());
            return text;
        }
    }
    // Reached only by a kind outside the cases above, which gives empty text like None.
    return {};
}

std::string CallRecord::momentText(const Moment& moment) {
    if (!moment) {
        return "-";
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(moment->time_since_epoch()).count();
    char text[32];
    // Padding to three digits keeps 5 ms as .005; unpadded, .5 would read as half a second.
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}

}  // namespace isdnsim
