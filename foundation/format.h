// printf-style formatting into a std::string (the texts of traces and tables that the
// system writes with Format patterns such as "%s = 0x%x").
#pragma once

#include <string>

namespace korvane {

// The formatted text, of any length. The compiler checks the arguments against the pattern.
std::string formatText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Appends the formatted text to `text`.
void appendText(std::string& text, const char* pattern, ...) __attribute__((format(printf, 2, 3)));

}  // namespace korvane
