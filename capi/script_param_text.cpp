/*
 * Splits the parameter text into items once, in the constructor, and answers lookups from that
 * stored list. Find goes through the items in order and cuts each at its first "=" only when
 * asked, so the quoting is already resolved by then. ParseScriptInteger stands apart and turns a
 * text into a number or nothing.
 */
#include "capi/script_param_text.h"

#include <charconv>

namespace korvane {
namespace {

// Without the cast, bytes above 127 would be negative where char is signed and would split items
// as if they were blanks.
bool isSeparator(char c) {
    return c == ',' || static_cast<unsigned char>(c) <= ' ';
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

TScriptParamText::TScriptParamText(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (isSeparator(text[at])) {
            ++at;
            continue;
        }
        std::string item;
        // A quote counts only at the start of an item: "a=b c" gives the one item a=b c, while
        // a="b c" gives the two items a="b and c".
        if (text[at] == '"') {
            // To the closing quote ("" stands for one); an unclosed quote runs to the end.
            ++at;
            while (at < text.size()) {
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        item.push_back('"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                item.push_back(text[at++]);
            }
        } else {
            while (at < text.size() && !isSeparator(text[at])) {
                item.push_back(text[at++]);
            }
        }
        items_.push_back(std::move(item));
    }
}

std::optional<std::string> TScriptParamText::Find(std::string_view name) const {
    for (const std::string& item : items_) {
        const std::size_t eq = item.find('=');
        const std::string_view itemName =
            std::string_view(item).substr(0, eq == std::string::npos ? item.size() : eq);
        if (sameName(itemName, name)) {
            return eq == std::string::npos ? std::string() : item.substr(eq + 1);
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> ParseScriptInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        // std::from_chars takes a minus but no plus, so the plus is removed here; without the next
        // check "+-5" would pass as -5.
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    // An unread rest, as in "12x", is refused, and so is a value beyond 32 bits, which comes back
    // as an error.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace korvane
