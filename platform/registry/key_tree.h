#pragma once
// The in-memory form of one root of the store: a tree of keys, each with named typed values.
// Key and value names compare case-insensitively (Windows-1252) and keep the spelling they
// were created with. Values keep the order in which they were first written; subkeys are
// kept sorted by name, so enumeration and export are stable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

// Value types; the numbers are those of the Win32 registry and of REGEDIT4's hex(N).
constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;        // Windows-1252 text with a terminating zero byte
constexpr std::uint32_t kRegExpandSz = 2;  // the same, with %VARIABLE% references
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;  // 32-bit little-endian
constexpr std::uint32_t kRegMultiSz = 7;

// Limits of names and nesting; longer names are refused with kRegInvalidParameter.
constexpr std::size_t kRegMaxKeyNameLength = 255;
constexpr std::size_t kRegMaxValueNameLength = 16383;
constexpr std::size_t kRegMaxKeyDepth = 512;

struct RegValue {
    std::string name;  // empty: the key's default value ("@" in REGEDIT4)
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;
    bool operator==(const RegValue&) const = default;
};

struct RegKeyNode {
    std::string name;
    std::vector<RegValue> values;
    std::vector<RegKeyNode> subkeys;
    bool operator==(const RegKeyNode&) const = default;

    const RegValue* findValue(std::string_view valueName) const;
    RegValue* findValue(std::string_view valueName);
    // Sets the value; an existing one keeps its place and its spelling.
    void setValue(std::string_view valueName, std::uint32_t type, std::vector<std::uint8_t> data);
    bool deleteValue(std::string_view valueName);

    const RegKeyNode* findSubkey(std::string_view keyName) const;
    RegKeyNode* findSubkey(std::string_view keyName);
    // The subkey of that name, created in sorted place when missing.
    RegKeyNode& subkey(std::string_view keyName);
    bool deleteSubkey(std::string_view keyName);
};

// A key name is 1..255 bytes without backslash, and a key or value name holds no zero
// byte, carriage return or line feed (they could not be exported as REGEDIT4 lines).
bool isValidKeyName(std::string_view name);
bool isValidValueName(std::string_view name);

// Splits a backslash path into its key names, skipping empty parts ("a\\b\" is a, b).
// False when a part is not a valid key name or the path is nested too deeply.
bool splitKeyPath(std::string_view path, std::vector<std::string>& parts);

// The key at the path below `root`, or null when a part is missing.
const RegKeyNode* findKey(const RegKeyNode& root, const std::vector<std::string>& parts);
RegKeyNode* findKey(RegKeyNode& root, const std::vector<std::string>& parts);
// The key at the path below `root`, creating missing parts.
RegKeyNode& createKey(RegKeyNode& root, const std::vector<std::string>& parts);

// Makes in `target` the changes that lead from `before` to `after` (values set, changed or
// deleted, keys made or deleted), leaving alone what neither touched: changes made on a copy
// of a root are so carried over onto a newer content of it.
void applyChanges(const RegKeyNode& before, const RegKeyNode& after, RegKeyNode& target);

}  // namespace korvane::platform
