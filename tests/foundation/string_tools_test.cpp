/*
 * Holds the small text helpers to tables of inputs and expected results: numbers as bit strings
 * and back, replacing and cutting out text, and the display of durations, amounts and yes/no
 * values. ReplaceText and ExtractBetween change the string passed to them, so their tests hand
 * over a variable and look at it afterwards.
 */
#include "foundation/string_tools.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(StringTools, BitStrings) {
    struct Case {
        std::int32_t value;
        int low, high;
        const char* want;
    };
    const Case cases[] = {
        {5, 1, 4, "0101"},
        {5, 4, 1, ""},
        {-1, 31, 32, "11"},
        {0x40000000, 31, 31, "1"},
        {5, -3, 3, "101"},                               // clamped to 1..3
        {5, 1, 40, "00000000000000000000000000000101"},  // clamped to 1..32
        {5, 33, 40, "0"},                                // both clamped to 32
    };
    for (const auto& c : cases) {
        // Bits are numbered from 1 at the lowest, and the highest is written first: bits 1 to 4 of
        // 5 give "0101". A low bound above the high one gives an empty string.
        EXPECT_EQ(IntToBitStr(c.value, c.low, c.high), c.want) << c.value << " " << c.low;
    }
    EXPECT_EQ(BitStrToInt("0101"), 5);
    // A character other than "1" counts as a zero bit, so "1x1" reads as 101.
    EXPECT_EQ(BitStrToInt("1x1"), 5);
    EXPECT_EQ(BitStrToInt(std::string(32, '1')), -1);
    // More than 32 digits give 0, not the value of the last 32.
    EXPECT_EQ(BitStrToInt(std::string(33, '1')), 0);
    EXPECT_EQ(BitStrToInt(""), 0);
}

TEST(StringTools, ReplaceAndExtract) {
    std::string s = "a\\nb\\n";
    ReplaceText(s, "\\n", "\r\n");
    EXPECT_EQ(s, "a\r\nb\r\n");
    s = "aaa";
    ReplaceText(s, "a", "aa");  // inserted text is not searched again
    EXPECT_EQ(s, "aaaaaa");
    ReplaceText(s, "", "x");
    EXPECT_EQ(s, "aaaaaa");

    struct Case {
        const char* text;
        const char* start;
        const char* end;
        const char* want;
    };
    const Case cases[] = {
        {"x[inner]y", "[", "]", "inner"},
        {"x]a[b]", "[", "]", ""},  // the first "]" stands before
                                   // the first "["
        {"no markers", "[", "]", ""},
        {"<<a>>", "<<", ">>", "a"},
        {"<<>>", "<<", ">>", ""},
        {"\"q\"", "\"", "\"", ""},  // the first end marker is the start marker itself
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        ExtractBetween(text, c.start, c.end);
        EXPECT_EQ(text, c.want) << c.text;
    }
}

TEST(StringTools, TimeAndMoneyTextsInTheCLocale) {
    EXPECT_EQ(SecondsToTimeStr(3725, true), "1:02:05");
    // The seconds are cut off, not rounded: 3725 s is 1 h, 2 min and 5 s.
    EXPECT_EQ(SecondsToTimeStr(3725, false), "1:02");
    EXPECT_EQ(SecondsToTimeStr(0, true), "0:00:00");
    // Hours run on past a day: 360000 / 3600 = 100.
    EXPECT_EQ(SecondsToTimeStr(360000, true), "100:00:00");
    EXPECT_EQ(SecondsToTimeStr(-5, true), "0:00:00");
    EXPECT_EQ(MoneyToStr(1.23), "1.23");
    EXPECT_EQ(MoneyToStr(1234.567), "1234.60");  // five significant digits, then two decimals
    EXPECT_EQ(MoneyToStr(0), "0.00");
    EXPECT_EQ(std::string(kBoolTexts[0]) + kBoolTexts[1], "neinja");
}

}  // namespace
}  // namespace korvane
