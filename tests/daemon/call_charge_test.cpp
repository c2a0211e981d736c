// The charge of a call: the network's charge at the end (an amount in its currency with the
// multiplier's decimal point, charge units at the charge per unit, free of charge) stands
// for the call; without one the units counted during the call do.
#include "daemon/call_charge.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TCapiAOCERecord amount(std::int32_t value, std::uint8_t multiplier, std::string currency) {
    TCapiAOCERecord charge;
    charge.IsCurrency = true;
    charge.Amount = value;
    charge.Multiplier = multiplier;
    charge.Currency = std::move(currency);
    return charge;
}

TEST(CallCharge, TheNetworksChargeAtTheEndStandsForTheCall) {
    TCapiAOCERecord units;
    units.Units = 12;
    TCapiAOCERecord free = amount(5, 3, "EUR");
    free.BillingId = -1;
    struct Case {
        const char* name;
        std::optional<TCapiAOCERecord> endOfCall;
        const char* text;
    };
    const Case cases[] = {
        {"no charge at the end: the units of the call", std::nullopt, "0.42 \x80"},
        {"units", units, "0.72 \x80"},
        {"thousandths", amount(1500, 0, "EUR"), "1.50 EUR"},
        {"hundredths", amount(150, 1, "EUR"), "1.50 EUR"},
        {"tenths", amount(15, 2, "EUR"), "1.50 EUR"},
        {"ones", amount(2, 3, "CHF"), "2.00 CHF"},
        {"tens", amount(3, 4, "EUR"), "30.00 EUR"},
        {"thousands", amount(1, 6, "EUR"), "1000.00 EUR"},
        {"free of charge", free, "0.00 EUR"},
        {"no currency named: the settings' one", amount(150, 1, ""), "1.50 \x80"},
        {"control characters in the name", amount(150, 1, "E\r\nR"), "1.50 E??R"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallChargeText(CallCharge(7, c.endOfCall, 0.06, "\x80"), true), c.text) << c.name;
    }
    // German writes a decimal comma.
    EXPECT_EQ(CallChargeText(CallCharge(7, amount(150, 1, "EUR"), 0.06, "\x80"), false),
              "1,50 EUR");
    EXPECT_EQ(CallChargeText(CallCharge(7, amount(1, 6, "EUR"), 0.06, "\x80"), false),
              "1000,00 EUR");
    EXPECT_DOUBLE_EQ(CallCharge(7, amount(150, 1, "EUR"), 0.06, "\x80").Amount, 1.5);
}

}  // namespace
}  // namespace korvane
