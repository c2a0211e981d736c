// Typed reads of single settings with the defaults of the settings table: a value that is
// missing, of another type or, for ranged integers, outside its range gives the default.
//
// A value of another type than its setting (a number stored where a text belongs) is never
// turned into something else: it counts as not stored, the trace names it, and the next save
// writes the setting with its own type again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/currency.h"

namespace korvane {

class TEZRegistry;

// The stored value when it is there with the setting's type; nothing when it is missing or
// of another type.
std::optional<std::string> ReadStoredText(TEZRegistry& settings, std::string_view path);
std::optional<std::int32_t> ReadStoredInt(TEZRegistry& settings, std::string_view path);

std::string ReadSettingText(TEZRegistry& settings, std::string_view path, std::string def);
bool ReadSettingBool(TEZRegistry& settings, std::string_view path, bool def);
std::int32_t ReadSettingInt(TEZRegistry& settings, std::string_view path, std::int32_t def);
std::int32_t ReadSettingIntInRange(TEZRegistry& settings, std::string_view path,
                                   std::int32_t minimum, std::int32_t maximum, std::int32_t def);
TCurrency ReadSettingCurrency(TEZRegistry& settings, std::string_view path, TCurrency def);

}  // namespace korvane
