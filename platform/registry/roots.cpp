/*
 * Translates the store's predefined roots between enum value, table index and name text. Both name
 * lookups use one constant table whose position is the enum's number, so its rows must stay in the
 * enum's order.
 */
#include "platform/registry/roots.h"

#include "platform/base/case_fold.h"

namespace korvane::platform {
namespace {

struct RootNames {
    std::string_view full;
    std::string_view shortName;
};
constexpr std::array<RootNames, kRegRootCount> kNames{{
    {"HKEY_CLASSES_ROOT", "HKCR"},
    {"HKEY_CURRENT_USER", "HKCU"},
    {"HKEY_LOCAL_MACHINE", "HKLM"},
    {"HKEY_USERS", "HKU"},
    {"HKEY_CURRENT_CONFIG", "HKCC"},
    {"HKEY_DYN_DATA", "HKDD"},
    {"HKEY_PERFORMANCE_DATA", "HKPD"},
}};

}  // namespace

std::string_view regRootName(RegRoot root) {
    return kNames[static_cast<std::size_t>(root)].full;
}

std::optional<RegRoot> regRootFromName(std::string_view name) {
    // Each row is tried with its full and its short form, so "hkcu" stops at i = 1 and becomes
    // CurrentUser.
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (equalsIgnoreCase1252(name, kNames[i].full) ||
            equalsIgnoreCase1252(name, kNames[i].shortName)) {
            return static_cast<RegRoot>(i);
        }
    }
    return std::nullopt;
}

std::optional<RegRoot> regRootFromIndex(int index) {
    if (index < 0 || index >= kRegRootCount)
        return std::nullopt;
    return static_cast<RegRoot>(index);
}

}  // namespace korvane::platform
