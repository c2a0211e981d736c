#pragma once
// Case-insensitive comparison of Windows-1252 text, as the registry and INI files compare
// key, value and section names: ASCII letters, the accented Latin letters 0xC0-0xDE (except
// 0xD7) and the four letters 0x8A, 0x8C, 0x8E, 0x9F fold to their lower-case forms.

#include <string>
#include <string_view>

namespace korvane::platform {

// The lower-case form of one Windows-1252 byte; other bytes come back unchanged.
char foldCase1252(char c);

// `text` with every byte folded by foldCase1252.
std::string foldCase1252(std::string_view text);

// True when the two texts are equal after folding.
bool equalsIgnoreCase1252(std::string_view a, std::string_view b);

// <0, 0 or >0 as `a` sorts before, with or after `b` after folding (byte order).
int compareIgnoreCase1252(std::string_view a, std::string_view b);

}  // namespace korvane::platform
