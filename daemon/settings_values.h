// Typed reads of single settings with the defaults of the settings table: a value that is
// missing, of another type or, for ranged integers, outside its range gives the default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/currency.h"

namespace korvane {

class TEZRegistry;

std::string ReadSettingText(TEZRegistry& settings, std::string_view path, std::string def);
bool ReadSettingBool(TEZRegistry& settings, std::string_view path, bool def);
std::int32_t ReadSettingInt(TEZRegistry& settings, std::string_view path, std::int32_t def);
std::int32_t ReadSettingIntInRange(TEZRegistry& settings, std::string_view path,
                                   std::int32_t minimum, std::int32_t maximum, std::int32_t def);
TCurrency ReadSettingCurrency(TEZRegistry& settings, std::string_view path, TCurrency def);

}  // namespace korvane
