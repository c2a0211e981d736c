// Windows-1252 text: conversion to and from UTF-8, and case folding.
//
// Every std::string in Korvane holds Windows-1252 bytes, exactly as they are stored on disk
// or sent on the wire. UTF-8 appears only at a terminal or GUI boundary, through the two
// conversions below.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Windows-1252 bytes to UTF-8. Never fails: the five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control characters of the same
// value, as Windows itself converts them, so that the round trip keeps every byte.
std::string cp1252ToUtf8(std::string_view cp1252);

// UTF-8 to Windows-1252. A character that Windows-1252 cannot hold, and every byte of a
// malformed UTF-8 sequence, becomes `replacement`. When `lossless` is given it is set to
// false exactly when a replacement was made.
std::string utf8ToCp1252(std::string_view utf8, char replacement = '?', bool* lossless = nullptr);

// Whether `text` is well-formed UTF-8 (no stray continuation byte, no overlong or cut
// sequence, no surrogate).
bool isValidUtf8(std::string_view text);

// Case folding of single Windows-1252 characters: ASCII letters, the accented letters
// 0xC0..0xDE <-> 0xE0..0xFE (except the signs 0xD7 and 0xF7), and the pairs
// Š/š, Œ/œ, Ž/ž, Ÿ/ÿ. Characters without a case partner (ß, µ, digits) stay as they are.
char cp1252ToLower(char c);
char cp1252ToUpper(char c);

std::string cp1252Lower(std::string_view text);
std::string cp1252Upper(std::string_view text);

// Case-insensitive comparison of Windows-1252 texts: the texts are compared byte by byte
// after lower-casing, so the result is -1, 0 or 1.
int cp1252CompareText(std::string_view a, std::string_view b);
bool cp1252SameText(std::string_view a, std::string_view b);

// True when `needle` occurs in `haystack` ignoring case (an empty needle occurs nowhere).
bool cp1252ContainsText(std::string_view haystack, std::string_view needle);
// Where `needle` first occurs in `haystack` ignoring case, at `from` or after; npos when it
// does not (an empty needle occurs nowhere).
std::size_t cp1252FindText(std::string_view haystack, std::string_view needle,
                           std::size_t from = 0);

}  // namespace korvane
