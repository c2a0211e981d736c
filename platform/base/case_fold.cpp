/*
 * Folds Windows-1252 text to lower case byte by byte, whatever the locale. Comparison and equality
 * use the same single-character fold, so they agree on which letters match.
 */
#include "platform/base/case_fold.h"

namespace korvane::platform {

char foldCase1252(char c) {
    const auto b = static_cast<unsigned char>(c);
    // 0xD7, the multiplication sign, sits among the capitals; adding 0x20 would make it 0xF7, the
    // division sign.
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) {
        return static_cast<char>(b + 0x20);
    }
    switch (b) {
        case 0x8A:  // S with caron
        case 0x8C:  // OE ligature
        case 0x8E:  // Z with caron
            return static_cast<char>(b + 0x10);
        case 0x9F:  // Y with diaeresis
            return static_cast<char>(0xFF);
        default:
            return c;
    }
}

std::string foldCase1252(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        c = foldCase1252(c);
    return folded;
}

int compareIgnoreCase1252(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        const auto ca = static_cast<unsigned char>(foldCase1252(a[i]));
        const auto cb = static_cast<unsigned char>(foldCase1252(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool equalsIgnoreCase1252(std::string_view a, std::string_view b) {
    // Folding keeps lengths, so unequal sizes need no scan.
    return a.size() == b.size() && compareIgnoreCase1252(a, b) == 0;
}

}  // namespace korvane::platform
