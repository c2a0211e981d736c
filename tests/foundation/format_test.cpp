/*
 * Checks printf-style formatting into strings, appending to existing text, and an empty result.
 */
#include "foundation/format.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(FormatText, FormatsShortAndLongTexts) {
    EXPECT_EQ(formatText("%s = 0x%x", "Info", 0x3490u), "Info = 0x3490");
    EXPECT_EQ(formatText("%.4x|%-5s|%03d", 0xAB, "ab", 7), "00ab|ab   |007");
    // The 1002-character result below must arrive uncut, however small a first buffer may be.
    const std::string longText(1000, 'z');
    EXPECT_EQ(formatText("<%s>", longText.c_str()), "<" + longText + ">");
    std::string text = "a";
    appendText(text, "%d%s", 12, longText.c_str());
    EXPECT_EQ(text, "a12" + longText);
    EXPECT_EQ(formatText("%s", ""), "");
}

}  // namespace
}  // namespace korvane
