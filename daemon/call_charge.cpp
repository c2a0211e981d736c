#include "daemon/call_charge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvane {

namespace {

// The amount's unit is 10^(multiplier - 3) of the currency: 0 a thousandth .. 6 a thousand.
constexpr int kMultiplierOfOne = 3;

// The network's currency name as a text to show: its control characters would break a line.
std::string networkCurrency(const TCapiAOCERecord& charge, const std::string& fallback) {
    if (charge.Currency.empty()) {
        return fallback;
    }
    std::string name = charge.Currency;
    for (char& c : name) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F) {
            c = '?';
        }
    }
    return name;
}

}  // namespace

TCallCharge CallCharge(std::uint32_t units, const std::optional<TCapiAOCERecord>& endOfCall,
                       double perUnit, const std::string& currency) {
    if (!endOfCall) {
        return {units * perUnit, currency};
    }
    const TCapiAOCERecord& charge = *endOfCall;
    if (charge.BillingId == -1) {  // free of charge
        return {0, charge.IsCurrency ? networkCurrency(charge, currency) : currency};
    }
    if (!charge.IsCurrency) {
        return {static_cast<double>(charge.Units) * perUnit, currency};
    }
    const double amount = charge.Amount * std::pow(10.0, int{charge.Multiplier} - kMultiplierOfOne);
    return {amount, networkCurrency(charge, currency)};
}

std::string CallChargeText(const TCallCharge& charge, bool english) {
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.2f", charge.Amount);
    std::string text(amount);
    if (!english) {
        std::replace(text.begin(), text.end(), '.', ',');
    }
    return text + " " + charge.Currency;
}

}  // namespace korvane
