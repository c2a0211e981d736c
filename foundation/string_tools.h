// Small text routines shared across the system: bit strings, replacing, cutting out,
// and the time and money texts of the lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr const char* kCRLF = "\r\n";
// The texts of false and true ("nein", "ja").
inline constexpr const char* kBoolTexts[2] = {"nein", "ja"};
// The characters of a clear and a set bit in bit strings.
inline constexpr char kBitChars[2] = {'0', '1'};

// "0"/"1" characters for the bit positions `highPos` down to `lowPos`, counted from 1
// (position 1 is bit 0). Empty when lowPos > highPos; positions outside 1..32 are clamped
// into that range.
std::string IntToBitStr(std::int32_t value, int lowPos, int highPos);
// For a text of 1 to 32 characters: the last character is bit 0 and every "1" sets its
// bit; any other length gives 0.
std::int32_t BitStrToInt(std::string_view text);

// Replaces every occurrence of `oldText`, left to right, without searching the inserted
// text again. An empty `oldText` changes nothing.
void ReplaceText(std::string& text, std::string_view oldText, std::string_view newText);

// `text` becomes what stands between the end of the first `startMarker` and the first
// `endMarker`; empty when either is missing or that end marker does not come after the
// start marker.
void ExtractBetween(std::string& text, std::string_view startMarker, std::string_view endMarker);

// Hours, minutes (and seconds) joined by the locale's time separator: "1:02:05" or "1:02".
// Negative seconds count as 0.
std::string SecondsToTimeStr(std::int64_t seconds, bool withSeconds);

// An amount as the locale's currency text with 2 decimals, rounded to 5 significant digits
// first ("1.234,60 €" in a German locale, "1234.60" in the C locale).
std::string MoneyToStr(double amount);

}  // namespace korvane
