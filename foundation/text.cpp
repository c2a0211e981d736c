#include "foundation/text.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {
namespace {

// Unicode code points of the bytes 0x80..0x9F; the undefined bytes map to themselves.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t codePointOf(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        return kHighControls[byte - 0x80];
    }
    return byte;
}

// The Windows-1252 byte for a code point, or -1 when it has none.
int byteOf(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<int>(cp);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == cp) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `pos`; returns the code point and advances `pos`, or
// returns -1 and advances by one byte for a malformed sequence.
long decodeUtf8(std::string_view s, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return -1;
    }
    if (pos + extra >= s.size()) {
        ++pos;
        return -1;
    }
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(s[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return -1;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return -1;
    }
    pos += extra + 1;
    return static_cast<long>(cp);
}

}  // namespace

std::string cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (char c : cp1252) {
        appendUtf8(out, codePointOf(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string utf8ToCp1252(std::string_view utf8, char replacement, bool* lossless) {
    std::string out;
    out.reserve(utf8.size());
    bool exact = true;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const long cp = decodeUtf8(utf8, pos);
        const int byte = cp < 0 ? -1 : byteOf(static_cast<char32_t>(cp));
        if (byte < 0) {
            out += replacement;
            exact = false;
        } else {
            out += static_cast<char>(byte);
        }
    }
    if (lossless != nullptr) {
        *lossless = exact;
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (decodeUtf8(text, pos) < 0) {
            return false;
        }
    }
    return true;
}

namespace {

constexpr unsigned char lowerOf(unsigned char b) {
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) {
        return static_cast<unsigned char>(b + 0x20);
    }
    switch (b) {
        case 0x8A:
        case 0x8C:
        case 0x8E:
            return static_cast<unsigned char>(b + 0x10);
        case 0x9F:
            return 0xFF;
        default:
            return b;
    }
}

// The lower-case form of every byte, looked up in the inner loops of the text searches.
constexpr std::array<unsigned char, 256> kLowerTable = [] {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[static_cast<std::size_t>(b)] = lowerOf(static_cast<unsigned char>(b));
    }
    return table;
}();

unsigned char lowerByte(char c) {
    return kLowerTable[static_cast<unsigned char>(c)];
}

// The bytes that fold to the same lower-case form as a byte: the lower-case form and its one
// upper-case partner (the form itself again for a character without a partner).
struct CaseForms {
    unsigned char lower;
    unsigned char upper;
};

constexpr std::array<CaseForms, 256> kCaseForms = [] {
    std::array<CaseForms, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const unsigned char lower = lowerOf(static_cast<unsigned char>(b));
        table[static_cast<std::size_t>(b)] = CaseForms{lower, lower};
        int partners = 0;
        for (int u = 0; u < 256; ++u) {
            if (u != lower && lowerOf(static_cast<unsigned char>(u)) == lower) {
                table[static_cast<std::size_t>(b)].upper = static_cast<unsigned char>(u);
                ++partners;
            }
        }
        if (partners > 1) {
            throw "a lower-case letter with more than one upper-case partner";
        }
    }
    return table;
}();

// The offset of the first of the Size bytes at Text that is one of the two forms; Size when
// none is.
std::size_t findEither(const char* text, std::size_t size, CaseForms forms) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lower = _mm_set1_epi8(static_cast<char>(forms.lower));
    const __m128i upper = _mm_set1_epi8(static_cast<char>(forms.upper));
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const int hits = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, lower), _mm_cmpeq_epi8(bytes, upper)));
        if (hits != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
        }
    }
#endif
    for (; i < size; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == forms.lower || b == forms.upper) {
            return i;
        }
    }
    return size;
}

}  // namespace

char cp1252ToLower(char c) {
    return static_cast<char>(lowerByte(c));
}

char cp1252ToUpper(char c) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) {
        return static_cast<char>(b - 0x20);
    }
    switch (b) {
        case 0x9A:
        case 0x9C:
        case 0x9E:
            return static_cast<char>(b - 0x10);
        case 0xFF:
            return static_cast<char>(0x9F);
        default:
            return c;
    }
}

std::string cp1252Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = cp1252ToLower(c);
    }
    return out;
}

std::string cp1252Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = cp1252ToUpper(c);
    }
    return out;
}

int cp1252CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(cp1252ToLower(a[i]));
        const auto y = static_cast<unsigned char>(cp1252ToLower(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool cp1252SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && cp1252CompareText(a, b) == 0;
}

bool cp1252ContainsText(std::string_view haystack, std::string_view needle) {
    return cp1252FindText(haystack, needle) != std::string_view::npos;
}

std::size_t cp1252FindText(std::string_view haystack, std::string_view needle, std::size_t from) {
    // The same answer as searching the lower-cased needle in the lower-cased haystack,
    // without making either (list filters call this for every record): the places where
    // the needle's first letter stands, in either case, are found many bytes at a time,
    // and only there are the other letters compared.
    if (needle.empty() || from > haystack.size() || needle.size() > haystack.size() - from) {
        return std::string_view::npos;
    }
    const CaseForms first = kCaseForms[static_cast<unsigned char>(needle.front())];
    const std::size_t lastStart = haystack.size() - needle.size();
    for (std::size_t start = from; start <= lastStart; ++start) {
        start += findEither(haystack.data() + start, lastStart + 1 - start, first);
        if (start > lastStart) {
            break;
        }
        std::size_t k = 1;
        while (k < needle.size() && lowerByte(haystack[start + k]) == lowerByte(needle[k])) {
            ++k;
        }
        if (k == needle.size()) {
            return start;
        }
    }
    return std::string_view::npos;
}

}  // namespace korvane
