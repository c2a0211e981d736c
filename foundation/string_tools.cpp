#include "foundation/string_tools.h"

#include <langinfo.h>
#include <monetary.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/format.h"
#include "foundation/text.h"

namespace korvane {

std::string IntToBitStr(std::int32_t value, int lowPos, int highPos) {
    if (lowPos > highPos) {
        return {};
    }
    lowPos = std::clamp(lowPos, 1, 32);
    highPos = std::clamp(highPos, 1, 32);
    const auto bits = static_cast<std::uint32_t>(value);
    std::string out;
    for (int pos = highPos; pos >= lowPos; --pos) {
        out += kBitChars[(bits >> (pos - 1)) & 1u];
    }
    return out;
}

std::int32_t BitStrToInt(std::string_view text) {
    if (text.empty() || text.size() > 32) {
        return 0;
    }
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[text.size() - 1 - i] == kBitChars[1]) {
            bits |= 1u << i;
        }
    }
    return static_cast<std::int32_t>(bits);
}

void ReplaceText(std::string& text, std::string_view oldText, std::string_view newText) {
    if (oldText.empty()) {
        return;
    }
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(oldText); at != std::string::npos;
         at = text.find(oldText, from)) {
        out.append(text, from, at - from);
        out.append(newText);
        from = at + oldText.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

void ExtractBetween(std::string& text, std::string_view startMarker, std::string_view endMarker) {
    const std::size_t start = text.find(startMarker);
    const std::size_t end = text.find(endMarker);
    if (start == std::string::npos || end == std::string::npos ||
        end < start + startMarker.size()) {
        text.clear();
        return;
    }
    text = text.substr(start + startMarker.size(), end - start - startMarker.size());
}

namespace {

// The separator after the hours in the locale's time format ("%H:%M:%S" gives ":").
std::string timeSeparator() {
    const std::string_view format = nl_langinfo(T_FMT);
    const std::size_t hour = format.find_first_of("HIkl");
    if (hour != std::string_view::npos && hour + 1 < format.size() && format[hour + 1] != '%') {
        // The locale's text is in its own encoding; a separator is ASCII in every locale
        // that matters here, anything else falls back to ":".
        const char c = format[hour + 1];
        if (static_cast<unsigned char>(c) < 0x80) {
            return std::string(1, c);
        }
    }
    return ":";
}

}  // namespace

std::string SecondsToTimeStr(std::int64_t seconds, bool withSeconds) {
    seconds = std::max<std::int64_t>(seconds, 0);
    const std::string sep = timeSeparator();
    const auto h = static_cast<long long>(seconds / 3600);
    const auto m = static_cast<int>(seconds / 60 % 60);
    const auto s = static_cast<int>(seconds % 60);
    return withSeconds ? formatText("%.1lld%s%.2d%s%.2d", h, sep.c_str(), m, sep.c_str(), s)
                       : formatText("%.1lld%s%.2d", h, sep.c_str(), m);
}

std::string MoneyToStr(double amount) {
    // Five significant digits, as the currency text of the lists has always shown them.
    const double rounded = std::strtod(formatText("%.4e", amount).c_str(), nullptr);
    char buffer[128];
    const ssize_t n = strfmon(buffer, sizeof buffer, "%.2n", rounded);
    const std::string text = n < 0 ? formatText("%.2f", rounded) : std::string(buffer, n);
    // The program's texts are Windows-1252; a UTF-8 locale's euro sign and blanks are not.
    return std::string_view(nl_langinfo(CODESET)) == "UTF-8" ? utf8ToCp1252(text) : text;
}

}  // namespace korvane
