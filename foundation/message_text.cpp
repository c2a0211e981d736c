/*
 * Expands a message text in one pass from left to right, copying plain characters and replacing
 * each % escape. An insert with a !fmt! part goes through parseSpec, which checks the format and
 * splits it into a Spec, then formatInsert, which turns the insert's text into the type the
 * conversion needs, and print, which runs snprintf. The format given to snprintf is always rebuilt
 * from the accepted pieces, so it takes exactly one argument, of the type passed. Expanded inserts
 * are not scanned again, so a % inside one is plain text.
 */
#include "foundation/message_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace korvane {
namespace {

// Reads a printf-style conversion (flags, width, precision) without its length modifier.
// Returns it rebuilt for snprintf without the conversion letter, and that letter,
// or false when `fmt` is not one we accept.
struct Spec {
    std::string head;  // "%" flags width precision
    char conversion = 0;
    bool wide = false;  // ll or I64: 64-bit integer
};

// Expects the text between the exclamation marks, without a leading %. For "08lx" the 0 is taken
// as a flag and the 8 as the width, the l is dropped, and the result is head "%08" with conversion
// x. A "*" width is refused, since it would make snprintf read a second argument.
bool parseSpec(std::string_view fmt, Spec& spec) {
    std::size_t i = 0;
    spec.head = "%";
    while (i < fmt.size() && std::string_view("-+ #0").find(fmt[i]) != std::string_view::npos) {
        spec.head += fmt[i++];
    }
    // Copies up to four digits and fails if another one follows. No digits at all is fine, both
    // for the width and after the period.
    auto digits = [&] {
        std::size_t n = 0;
        while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i])) && n < 4) {
            spec.head += fmt[i++];
            ++n;
        }
        return !(i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i])));
    };
    if (!digits()) {
        return false;  // a width of five digits or more is no message text
    }
    if (i < fmt.size() && fmt[i] == '.') {
        spec.head += fmt[i++];
        if (!digits()) {
            return false;
        }
    }
    const std::string_view rest = fmt.substr(i);
    std::string_view conv = rest;
    // Longer modifiers must be tried before their own prefixes: if "l" came before "ll", "lld"
    // would leave "ld" and be rejected as more than one letter. The size test keeps at least one
    // character for the conversion.
    for (std::string_view mod : {"I64", "I32", "ll", "hh", "l", "h", "w", "L"}) {
        if (rest.size() > mod.size() && rest.substr(0, mod.size()) == mod) {
            spec.wide = mod == "I64" || mod == "ll";
            conv = rest.substr(mod.size());
            break;
        }
    }
    if (conv.size() != 1 ||
        std::string_view("diuoxXcseEfgG").find(conv[0]) == std::string_view::npos) {
        return false;
    }
    spec.conversion = conv[0];
    return true;
}

template <typename T>
std::string print(const std::string& format, T value) {
    // The first call only measures. The buffer then gets one extra byte for the terminating zero,
    // which the final resize cuts off again. An empty result and an snprintf error both give an
    // empty string.
    const int n = std::snprintf(nullptr, 0, format.c_str(), value);
    if (n <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), value);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string formatInsert(const Spec& spec, const std::string& insert) {
    const char c = spec.conversion;
    if (c == 's') {
        return print(spec.head + "s", insert.c_str());
    }
    if (c == 'e' || c == 'E' || c == 'f' || c == 'g' || c == 'G') {
        return print(spec.head + c, std::strtod(insert.c_str(), nullptr));
    }
    // Parsing stops at the first character that does not fit, so "12abc" counts as 12. For the c
    // conversion the insert is a character code, not a character: "65" prints A.
    const long long number = std::strtoll(insert.c_str(), nullptr, 10);
    if (c == 'c') {
        return print(spec.head + "c", static_cast<int>(static_cast<unsigned char>(number)));
    }
    const bool isSigned = c == 'd' || c == 'i';
    // The modifier is written as "ll" even when the text said I64, because that is the standard
    // spelling matching the long long argument.
    if (spec.wide) {
        return isSigned ? print(spec.head + "lld", number)
                        : print(spec.head + "ll" + c, static_cast<unsigned long long>(number));
    }
    // Without a 64-bit modifier the value is a 32-bit one, as the platform's formatter has it.
    return isSigned ? print(spec.head + "d", static_cast<std::int32_t>(number))
                    : print(spec.head + c, static_cast<std::uint32_t>(number));
}

}  // namespace

std::optional<std::string> formatMessageText(std::string_view text,
                                             std::span<const std::string> inserts) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i == text.size()) {
            out += '%';
            break;
        }
        const char e = text[i++];
        if (e >= '1' && e <= '9') {
            std::size_t number = static_cast<std::size_t>(e - '0');
            // At most two digits belong to the number, so "%123" is insert 12 followed by a plain
            // 3. As the first digit is 1 to 9, the number is at least 1 and the index number - 1
            // cannot wrap.
            if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                number = number * 10 + static_cast<std::size_t>(text[i++] - '0');
            }
            // Static, so that the reference below has an object to bind to when the insert is
            // absent.
            static const std::string kEmpty;
            const std::string& insert = number <= inserts.size() ? inserts[number - 1] : kEmpty;
            // An exclamation mark directly after the number always opens a format. A text that
            // wants a literal one there has to write "%1%!".
            if (i < text.size() && text[i] == '!') {
                const std::size_t close = text.find('!', i + 1);
                Spec spec;
                if (close == std::string_view::npos ||
                    !parseSpec(text.substr(i + 1, close - i - 1), spec)) {
                    return std::nullopt;
                }
                out += formatInsert(spec, insert);
                i = close + 1;
            } else {
                out += insert;
            }
            continue;
        }
        switch (e) {
            case '0':
                // The rest of the text is dropped unread, so a malformed format behind %0 does not
                // make the call fail.
                return out;
            case 'n':
                out += "\r\n";
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            default:  // %% %. %! %space and anything else: the character itself
                out += e;
                break;
        }
    }
    return out;
}

}  // namespace korvane
