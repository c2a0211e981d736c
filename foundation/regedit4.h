// REGEDIT4: the text form in which the settings are exported, and which Windows' and Wine's
// registry editors import. Text is Windows-1252 bytes.
//
// Export (writer): a "REGEDIT4" line, then per key, depth first, an empty line, the header
// "[ROOT\path]" and one line per value:
//   name      "@" for the default value, else "name" with \ doubled and " as \"
//   text      "text" with the same escapes (a REG_SZ value ending in its one zero byte and
//             holding no other zero byte and no line break)
//   integer   dword:0000002A (a 4-byte REG_DWORD value), digits upper case
//   binary    hex:01,02,... (REG_BINARY)
//   others    hex(N):01,02,... with the value's type N in hexadecimal: expandable and
//             multi texts, other types, and texts that the quoted form cannot carry, so that
//             every value imports back with its type and bytes
// Hex data breaks after the comma that follows the byte with index 25, 50, 75, ... with a
// backslash and CR LF: 26 bytes on the first line, 25 on each continuation line.
//
// Import (parser): the same forms, plus "[-ROOT\path]" (delete the key) and "name"=-
// (delete the value), short root names (HKCU), continuation lines with leading blanks,
// lines ending in LF or CR LF, and comment lines beginning with ";".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/key_tree.h"
#include "platform/registry/registry.h"

namespace korvane {

inline constexpr std::string_view kRegedit4Header = "REGEDIT4";

// ---- writer

// `text` with every backslash doubled and every double quote escaped.
std::string regedit4Escape(std::string_view text);

// "hex:" or "hex(N):" (as `prefix`) followed by the bytes, wrapped as described above.
std::string regedit4Hex(std::string_view prefix, const std::vector<std::uint8_t>& data);

// The line of one value ("name"=data); a hex value contains its continuation breaks.
std::string regedit4ValueLine(const platform::RegValue& value);

// Appends an empty line, the header "[" + keyPath + "]", the key's value lines and then
// each subkey the same way (keyPath + "\" + subkey name), depth first.
void appendRegedit4Key(const std::string& keyPath, const platform::RegKeyNode& key,
                       std::vector<std::string>& lines);

// The lines joined as a file: CR LF after every line.
std::string joinRegedit4Lines(const std::vector<std::string>& lines);

// ---- parser

struct Regedit4Value {
    std::string name;  // empty: the default value
    bool remove = false;
    std::uint32_t type = platform::kRegNone;
    std::vector<std::uint8_t> data;
    bool operator==(const Regedit4Value&) const = default;
};

struct Regedit4Key {
    platform::RegRoot root = platform::RegRoot::CurrentUser;
    std::vector<std::string> path;  // the key names below the root
    bool remove = false;
    std::vector<Regedit4Value> values;
};

// A malformed REGEDIT4 text: the message names the line and what is wrong there.
class Regedit4Error : public std::runtime_error {
  public:
    Regedit4Error(int line, const std::string& what);
    int Line() const { return line_; }

  private:
    int line_;
};

// Parses a REGEDIT4 text; throws Regedit4Error on the first malformed line.
std::vector<Regedit4Key> parseRegedit4(std::string_view text);

// Applies parsed keys to the store: per root, all its keys in one save, so that a root's
// changes take effect together. Returns the first failing result (with the store's detail
// in `failedRoot`), kRegSuccess when all went in.
platform::RegResult importRegedit4(platform::Registry& store, const std::vector<Regedit4Key>& keys,
                                   platform::RegRoot* failedRoot = nullptr);

}  // namespace korvane
