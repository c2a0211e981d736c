#pragma once
// The predefined root keys of the store, numbered as the settings component's root table:
// each root lives in a file of its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::platform {

enum class RegRoot : std::uint8_t {
    ClassesRoot = 0,
    CurrentUser = 1,
    LocalMachine = 2,
    Users = 3,
    CurrentConfig = 4,
    DynData = 5,
    PerformanceData = 6,
};
constexpr int kRegRootCount = 7;

// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", ... as the REGEDIT4 export names them.
std::string_view regRootName(RegRoot root);

// The root of a full name ("HKEY_CURRENT_USER") or a short one ("HKCU"), in any case;
// nothing for other texts.
std::optional<RegRoot> regRootFromName(std::string_view name);

// The root of a table index 0..6; nothing for other numbers.
std::optional<RegRoot> regRootFromIndex(int index);

}  // namespace korvane::platform
