#pragma once
// The private profile functions over INI files: each call reads the file afresh; each write
// is a read-modify-write under the file's exclusive lock, saved with an atomic replace, so
// two processes writing the same file lose neither change. Reads of a missing or unreadable
// file give the default, as the profile functions do.
//
//     const auto file = iniFilePath("korvitsp.ini");   // $XDG_CONFIG_HOME/Korvane 2/korvitsp.ini
//     writeIniString(file, "Korvane TAPI Interface", "AutoStartClient", "1");
//     readIniInteger(file, "Korvane TAPI Interface", "AutoStartClient", 1);

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/atomic_file.h"

namespace korvane::platform {

// An INI file larger than this reads as missing and is not rewritten.
constexpr std::size_t kIniFileMaxBytes = 4u * 1024u * 1024u;

// A bare file name ("korvitsp.ini") lies in the settings folder: KORVANE_INI_DIR when set,
// else "$XDG_CONFIG_HOME/Korvane 2" ($HOME/.config when unset). A name with a folder part
// is taken as it is.
std::filesystem::path iniFilePath(std::string_view name);

// The value of `key` in `section`, or `def` when the file, section or key is missing.
std::string readIniString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view def);

// The value as an integer: optional blanks and sign, then decimal digits or "0x" and
// hexadecimal digits, up to the first other character (a value without digits is 0);
// `def` when the key is missing or its value empty.
std::int32_t readIniInteger(const std::filesystem::path& file, std::string_view section,
                            std::string_view key, std::int32_t def);

// The integer conversion of readIniInteger on a text.
std::int32_t parseIniInteger(std::string_view text);

// Write or remove one key, or remove a whole section. Creates the file and its folder.
IoResult writeIniString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value);
IoResult writeIniInteger(const std::filesystem::path& file, std::string_view section,
                         std::string_view key, std::int32_t value);
IoResult deleteIniKey(const std::filesystem::path& file, std::string_view section,
                      std::string_view key);
IoResult deleteIniSection(const std::filesystem::path& file, std::string_view section);

}  // namespace korvane::platform
