// The charge of a call as the windows show it and the journal keeps it. The network's charge
// at the end of the call (AOC-E) stands for the whole call when it came: an amount in the
// network's currency, or charge units at the configured charge per unit. Otherwise the
// charge units counted during the call count, at the charge per unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capi/coding/facility.h"

namespace korvane {

struct TCallCharge {
    double Amount = 0;
    std::string Currency;  // Windows-1252
};

// `units`: the line's charge units; `endOfCall`: the AOC-E record, when the network sent one;
// `perUnit` and `currency`: the settings' charge per unit and currency text.
TCallCharge CallCharge(std::uint32_t units, const std::optional<TCapiAOCERecord>& endOfCall,
                       double perUnit, const std::string& currency);

// "1.50 EUR" (English) or "1,50 EUR" (German): the amount with two decimals as the program's
// language writes them, a blank and the currency.
std::string CallChargeText(const TCallCharge& charge, bool english);

}  // namespace korvane
