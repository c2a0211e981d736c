/*
 * Converts numbers between the UTF-16 of TAPI and Windows-1252, and reduces a number to its dial
 * characters. Both conversions go through UTF-8: the code here handles surrogates and UTF-8 bytes,
 * while the text helpers map between UTF-8 and the code page.
 */
#include "tsp/dial_string.h"

#include <cstring>

#include "foundation/text.h"

namespace korvane::tsp {

std::string FilterDialString(const std::string& text) {
    std::string filtered;
    for (const char c : text) {
        // strchr also finds the terminating zero of kDialCharacters, so a zero byte in the text
        // has to be excluded first. "+49 (30) 12-34" becomes "+49 (30) 1234".
        if (c != '\0' && std::strchr(kDialCharacters, c) != nullptr) {
            filtered += c;
        }
    }
    return filtered;
}

// `text` must not be null. `limit` counts UTF-16 units, so a surrogate pair uses up two.
std::string Utf16ToAnsi(LPCWSTR text, std::size_t limit) {
    std::string utf8;
    for (std::size_t i = 0; text[i] != 0 && i < limit; ++i) {
        char32_t c = text[i];
        // Looking one unit ahead is possible because text[i] is not the terminating zero. D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = U'?';  // a lone surrogate
        }
        // UTF-8 by size of the code point: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8ToCp1252(utf8);
}

std::u16string AnsiToUtf16(const std::string& text) {
    const std::string utf8 = cp1252ToUtf8(text);
    std::u16string wide;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        char32_t c = byte;
        int extra = 0;
        // The lead byte tells how many bytes follow and which of its bits belong to the character,
        // so the largest range is tested first.
        if (byte >= 0xF0) {
            c = byte & 0x07;
            extra = 3;
        } else if (byte >= 0xE0) {
            c = byte & 0x0F;
            extra = 2;
        } else if (byte >= 0xC0) {
            c = byte & 0x1F;
            extra = 1;
        }
        ++i;
        // Each following byte adds six bits. For E2 82 AC, c goes from 0x02 to 0x82 to 0x20AC. The
        // size check keeps a sequence that is cut short from reading past the end.
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        if (c >= 0x10000) {
            // The inverse of the pairing in Utf16ToAnsi: 0x1F600 leaves 0xF600, which splits into
            // D83D and DE00.
            c -= 0x10000;
            wide += static_cast<char16_t>(0xD800 + (c >> 10));
            wide += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            wide += static_cast<char16_t>(c);
        }
    }
    return wide;
}

}  // namespace korvane::tsp
