/*
 * Splits text into tokens without keeping state between calls: the position NextToken returns is
 * the start for the next call. TokenCount and GetToken rescan from the beginning this way and stop
 * at the first empty token.
 */
#include "foundation/tokens.h"

namespace korvane {
namespace {

bool isSpace(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 1 && b <= 32;
}

}  // namespace

std::size_t NextToken(std::string_view text, std::size_t pos, std::string& token) {
    token.clear();
    // A code 0 ends the text, as in the zero-terminated strings the commands arrive in.
    text = text.substr(0, text.find('\0'));
    while (pos < text.size()) {
        if (isSpace(text[pos])) {
            ++pos;
        } else if (text[pos] == '"' && pos + 1 < text.size() && text[pos + 1] == '"') {
            pos += 2;
        } else {
            break;
        }
    }
    // Past the limit only the storing stops; the position still advances, so the excess never
    // turns up as another token.
    auto add = [&token](char c) {
        if (token.size() < kMaxTokenLength) {
            token += c;
        }
    };
    // Quotes may open in mid-token: a"b c"d gives the single token ab cd.
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) > 32) {
        if (text[pos] != '"') {
            add(text[pos++]);
            continue;
        }
        ++pos;
        // Without a closing quote, this part runs to the end of the text, blanks included.
        while (pos < text.size() && text[pos] != '"') {
            add(text[pos++]);
        }
        if (pos < text.size()) {
            ++pos;  // the closing quote
        }
    }
    return pos;
}

int TokenCount(std::string_view text) {
    int count = 0;
    std::string token;
    for (std::size_t pos = NextToken(text, 0, token); !token.empty();
         pos = NextToken(text, pos, token)) {
        ++count;
    }
    return count;
}

std::string GetToken(std::string_view text, int index) {
    std::string token;
    std::size_t pos = 0;
    for (int i = 0; i <= index; ++i) {
        pos = NextToken(text, pos, token);
        if (token.empty()) {
            break;
        }
    }
    return index < 0 ? std::string() : token;
}

}  // namespace korvane
