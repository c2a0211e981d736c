// The composite text of a call-journal entry: the further name text, followed by
// "##CD##" and quoted item pairs when the call was deflected or has a recording:
//   Text2##CD##"CD","<deflected-to number>","MSG","<!%message>"
// A leading "!" on the message marks a new recording, a following "%" a voice-box one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct TJCallLogTexts {
    std::string Text2;
    bool Deflected = false;
    std::string DeflectedTo;
    std::string Message;
    bool MessageNew = false;       // "!"
    bool VoiceBoxMessage = false;  // "%"
};

inline constexpr std::string_view kCompositeSeparator = "##CD##";

// The longest message (a recording's path; a quote in it counts twice) that a composite
// text of at most maxLen characters keeps whole, beside a deflection to a number of 25
// digits and both marks.
constexpr std::size_t MaxWholeMessage(std::size_t maxLen) {
    constexpr std::size_t deflectionItem = std::string_view(R"("CD","","MSG","!%")").size() + 25;
    return maxLen - kCompositeSeparator.size() - deflectionItem;
}

// Builds the composite text, at most MaxLen characters. When it would be longer, Text2 is cut
// first, then the message, then the deflected-to number, so that the items stay readable.
// Quotes inside items are doubled.
std::string BuildCompositeText(const TJCallLogTexts& texts, std::size_t maxLen);

// Splits a composite text into its parts.
TJCallLogTexts ParseCompositeText(std::string_view text);

// Splits a comma-separated list: items are separated by commas or unquoted blanks (codes 1
// to 32); an item in double quotes may hold blanks and commas, and "" in it stands for one
// quote; a comma at the very end adds an empty item.
std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace korvane
