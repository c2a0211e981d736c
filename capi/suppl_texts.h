// Texts of the supplementary services: function and notification names, info values of
// the confirmations, Q.950 errors and advice-of-charge billing identifiers.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

std::string GetSupplFunctionName(uint16_t code);
std::string GetSupplInfoText(uint16_t function, uint16_t info);
std::string Q950ErrorName(int32_t error);
std::string BillingIdName(int32_t billingId);

}  // namespace korvane
