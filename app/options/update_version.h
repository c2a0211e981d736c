// What the update check makes of the maker's history text: its line breaks made CR LF, the
// newest version written between ">>>" and "<<<", and versions compared group by group.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Every line feed after the first character that does not follow a carriage return gets
// one in front of it.
std::string NormalizeHistoryLineBreaks(std::string_view text);

// The text between the first ">>>" and the first "<<<" (at most 50 characters of it), when
// both exist, ">>>" comes first and something stands between them.
std::optional<std::string> ExtractServerVersion(std::string_view text);

// A version as its first three numbers: only the digits and points of the text count, a
// missing or empty group is 0, a fourth group is ignored. The groups compare one after the
// other (1.0.4095 is older than 1.1.0); a group too large to hold counts as the largest.
struct TVersionValue {
    std::array<std::uint32_t, 3> Groups{};
    auto operator<=>(const TVersionValue&) const = default;
};
TVersionValue VersionValue(std::string_view text);

}  // namespace korvane
