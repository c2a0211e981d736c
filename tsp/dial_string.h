// Numbers as the provider passes them on: UTF-16 from TAPI to Windows-1252, and the one-way
// variant's filter to the dial characters.
#pragma once

#include <string>

#include "tsp/tapi.h"

namespace korvane::tsp {

// The longest number that the records carry (their 128-byte text with its zero).
inline constexpr std::size_t kMaxNumberLength = 127;

// The dial characters that the one-way variant passes on: space, plus, star, hash, the
// digits and both parentheses.
inline constexpr const char* kDialCharacters = " +*#0123456789()";

// The characters of `text` that are dial characters, in order.
std::string FilterDialString(const std::string& text);

// A zero-terminated UTF-16 text as Windows-1252 ('?' for what it cannot show). Reads at
// most `limit` characters.
std::string Utf16ToAnsi(LPCWSTR text, std::size_t limit = 4096);
// Windows-1252 text as UTF-16 (without terminating zero).
std::u16string AnsiToUtf16(const std::string& text);

}  // namespace korvane::tsp
