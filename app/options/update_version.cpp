/*
 * Plain text functions that keep no state: one prepares the history text for display, one cuts the
 * version out of it, and one turns a version into numbers that can be compared.
 */
#include "app/options/update_version.h"

#include <limits>

namespace korvane {
namespace {

constexpr std::size_t kMaxVersionText = 50;

}  // namespace

std::string NormalizeHistoryLineBreaks(std::string_view text) {
    std::string out;
    // Leaves room for one added carriage return per 16 characters; more of them only cost another
    // allocation.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i > 0 && text[i - 1] != '\r') {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

std::optional<std::string> ExtractServerVersion(std::string_view text) {
    const std::size_t open = text.find(">>>");
    const std::size_t close = text.find("<<<");
    // Both marks are searched from the start, so a "<<<" before the ">>>" gives no version. The
    // check also keeps the unsigned length below from wrapping around.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 3) {
        return std::nullopt;
    }
    const std::string_view between = text.substr(open + 3, close - open - 3);
    if (between.empty()) {
        return std::nullopt;
    }
    return std::string(between.substr(0, kMaxVersionText));
}

TVersionValue VersionValue(std::string_view text) {
    constexpr std::uint32_t kLargest = std::numeric_limits<std::uint32_t>::max();
    TVersionValue value;
    std::size_t group = 0;
    for (const char c : text) {
        if (c == '.') {
            if (++group == value.Groups.size()) {
                break;  // the third point ends the scan
            }
        } else if (c >= '0' && c <= '9') {
            // Other characters are skipped without ending the group: "1.0b2" gives 1, 2, 0.
            std::uint32_t& n = value.Groups[group];
            const std::uint32_t digit = static_cast<std::uint32_t>(c - '0');
            // The test comes before the multiplication, which could wrap around. 429496729
            // followed by 5 still fits exactly (4294967295); followed by 6 it becomes the largest
            // value and stays there for further digits.
            n = n > (kLargest - digit) / 10 ? kLargest : n * 10 + digit;
        }
    }
    return value;
}

}  // namespace korvane
