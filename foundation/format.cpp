/*
 * Formats in two passes: appendV tries a small stack buffer first, and writes straight into the
 * string when the text is longer.
 */
#include "foundation/format.h"

#include <cstdarg>
#include <cstdio>

namespace korvane {

namespace {

void appendV(std::string& text, const char* pattern, va_list args) {
    char small[256];
    va_list copy;
    // The first pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, pattern, copy);
    va_end(copy);
    if (n <= 0) {
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        text.append(small, static_cast<size_t>(n));
        return;
    }
    const size_t start = text.size();
    // One extra byte holds the terminating zero, which the last resize cuts off again.
    text.resize(start + static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data() + start, static_cast<size_t>(n) + 1, pattern, args);
    text.resize(start + static_cast<size_t>(n));
}

}  // namespace

std::string formatText(const char* pattern, ...) {
    std::string text;
    va_list args;
    va_start(args, pattern);
    appendV(text, pattern, args);
    va_end(args);
    return text;
}

void appendText(std::string& text, const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    appendV(text, pattern, args);
    va_end(args);
}

}  // namespace korvane
