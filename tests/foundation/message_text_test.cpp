/*
 * Checks formatMessageText, which puts numbered inserts into a text, handles % escapes and applies
 * printf-like formats between exclamation marks. Inserts arrive as strings and are turned into
 * numbers when the format asks for one; a malformed format gives no text at all.
 */
#include "foundation/message_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace korvane {
namespace {

TEST(MessageText, InsertsAndEscapes) {
    const std::array<std::string, 3> inserts = {"eins", "42", "drei"};
    struct Case {
        const char* text;
        const char* want;
    };
    // With 42 as the second insert, x gives 2a, o gives 52 (5 * 8 + 2) and c gives the character
    // with code 42, an asterisk.
    const Case cases[] = {
        {"%1 und %2 und %3", "eins und 42 und drei"},
        {"%4|%5|%99|%10", "|||"},  // beyond the inserts: empty, never read past them
        {"100%% %1.", "100% eins."},
        {"a%.b%!c% d", "a.b!c d"},
        {"Zeile%nZwei%rX%tY", "Zeile\r\nZwei\rX\tY"},
        {"vor%0nach", "vor"},
        {"%2!5d!|%2!-5d!|%2!05d!|%2!x!|%2!X!|%2!o!", "   42|42   |00042|2a|2A|52"},
        {"%1!.2s!|%1!6s!", "ei|  eins"},
        {"%2!c!", "*"},
        {"%2!ld!%2!I64d!%2!lu!", "424242"},
        {"%1!d!", "0"},  // no number: 0
        {"%2!.1f!", "42.0"},
        {"Ende %", "Ende %"},
        {"%q", "q"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatMessageText(c.text, inserts), std::optional<std::string>(c.want)) << c.text;
    }
}

TEST(MessageText, NegativeNumbersFollowTheirWidth) {
    const std::array<std::string, 1> inserts = {"-1"};
    EXPECT_EQ(formatMessageText("%1!x!", inserts), "ffffffff");
    // I64 widens -1 to 64 bits, hence 16 digits f instead of 8.
    EXPECT_EQ(formatMessageText("%1!I64x!", inserts), "ffffffffffffffff");
    EXPECT_EQ(formatMessageText("%1!d!", inserts), "-1");
}

TEST(MessageText, MalformedFormatsFail) {
    const std::array<std::string, 1> inserts = {"1"};
    for (const char* text : {"%1!d", "%1!*d!", "%1!n!", "%1!123456d!", "%1!!", "%1!5.2.1f!"}) {
        EXPECT_EQ(formatMessageText(text, inserts), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace korvane
