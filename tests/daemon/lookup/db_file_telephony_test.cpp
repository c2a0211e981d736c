// TDbFileTelephony: the area-code list and the descriptive number texts.

#include "daemon/lookup/db_file_telephony.h"

#include <gtest/gtest.h>

#include "tests/daemon/lookup/telephony_fixture.h"

namespace korvane {
namespace {

using testing::setGermanLocation;

// Checks how a number becomes readable text: it is brought to dialable digits, matched against a
// list of area prefixes, split after the longest match and followed by the place name. The fixture
// sets a German location and a small list written to a temporary folder, and single tests then add
// extension rules, a dial prefix or another list. A last test outside the fixture runs the same
// path on the full list from the data directory.
class DescribeNumber : public ::testing::Test {
  protected:
    DescribeNumber() {
        setGermanLocation(telephony);
        // 0335 and 03351 overlap on purpose, to make the choice between prefixes visible. The
        // umlaut is the single byte FC, and the descriptions are expected to carry such bytes
        // unchanged.
        telephony.SetAreaCodeFile(folder.write("vorwahlen.txt",
                                               "030=Berlin\n"
                                               "0335=Frankfurt (Oder)\n"
                                               "03351=Beispielort\n"
                                               "0212=Solingen\n"
                                               "01013=Tele2\n"
                                               "089=M\xFCnchen\n"));
    }

    testing::TempFolder folder;
    TDbFileTelephony telephony;
};

TEST_F(DescribeNumber, TheLongestAreaPrefixWins) {
    std::string prefix, name;
    ASSERT_TRUE(telephony.FindArea("0335123456", prefix, name));
    EXPECT_EQ(prefix, "03351");
    EXPECT_EQ(name, "Beispielort");
    // Here 03351 no longer fits, because the digit after 0335 is 9, so the shorter prefix is
    // found.
    ASSERT_TRUE(telephony.FindArea("0335999", prefix, name));
    EXPECT_EQ(prefix, "0335");
    EXPECT_FALSE(telephony.FindArea("0401234", prefix, name));
    // The strings still held 0335 and its place from the call before, so this shows that a failed
    // search empties both.
    EXPECT_EQ(prefix, "");
    EXPECT_EQ(name, "");
    EXPECT_FALSE(telephony.FindArea("03", prefix, name));  // shorter than any prefix
}

TEST_F(DescribeNumber, NumbersAreSplitAtTheirAreaPrefix) {
    struct Case {
        const char* text;
        const char* described;
    };
    // A number whose area is not listed, such as 040, comes back as bare digits with neither
    // hyphen nor place.
    const Case cases[] = {
        {"+49 (3351) 23456", "03351-23456 (Beispielort)"},
        {"+49 (30) 1234567", "030-1234567 (Berlin)"},  // own area: split in national form
        {"+49 (40) 1234567", "0401234567"},
        {"0212 123456", "0212-123456 (Solingen)"},
        {"1234567", "1234567"},
        // Another country's number names no area of the own list (not Solingen).
        {"+1 (212) 5551234", "0012125551234"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(telephony.DescribeNumber(c.text, 0), c.described) << c.text;
    }
}

TEST_F(DescribeNumber, InternalNumbersAndTheDialPrefixLabel) {
    telephony.SetExtensionRules(true, "0", 4, "", false);
    EXPECT_EQ(telephony.DescribeNumber("123", kDescribeInternal), "[Intern] 123");
    EXPECT_EQ(telephony.DescribeNumber("123", 0), "123");
    // No dial prefix is set yet, so the flag alone adds no label.
    EXPECT_EQ(telephony.DescribeNumber("0212 123456", kDescribeDialPrefix),
              "0212-123456 (Solingen)");
    // 01013 has an entry in the area list, so the label shows its name; 01099 below has none and
    // is shown as digits.
    telephony.SetDialPrefix("01013");
    EXPECT_EQ(telephony.DescribeNumber("0212 123456", kDescribeDialPrefix),
              "[Tele2] 0212-123456 (Solingen)");
    telephony.SetDialPrefix("01099");
    EXPECT_EQ(telephony.DescribeNumber("0212 123456", kDescribeDialPrefix | kDescribeInternal),
              "[01099] 0212-123456 (Solingen)");
    // An internal number gets only the internal label, even though a dial prefix is set and both
    // flags are given.
    EXPECT_EQ(telephony.DescribeNumber("123", kDescribeDialPrefix | kDescribeInternal),
              "[Intern] 123");
}

TEST_F(DescribeNumber, AMissingListNamesNoAreas) {
    // The new path replaces the fixture's list even though the file does not exist, so 0212 is no
    // longer known.
    telephony.SetAreaCodeFile(folder.file("missing.txt"));
    EXPECT_EQ(telephony.DescribeNumber("0212 123456", 0), "0212123456");
    std::string prefix, name;
    EXPECT_FALSE(telephony.FindArea("0212123456", prefix, name));
}

TEST(AreaCodeList, TheShippedListNamesGermanAreas) {
    TDbFileTelephony telephony;
    setGermanLocation(telephony);
    // The macro must be a string literal, since the compiler joins it to the path that follows.
    telephony.SetAreaCodeFile(KORVANE_TEST_DATA "/../data/vorwahlen.txt");
    EXPECT_EQ(telephony.DescribeNumber("+49 (89) 123456", 0), "089-123456 (M\xFCnchen)");
    EXPECT_EQ(telephony.DescribeNumber("+49 (30) 1234567", 0), "030-1234567 (Berlin)");
    // Small places, and a place whose code lies within a city's (Haan within Solingen).
    const std::pair<const char*, const char*> cases[] = {
        {"+49 (33203) 12345", "033203-12345 (Kleinmachnow)"},
        {"033203 12345", "033203-12345 (Kleinmachnow)"},
        {"02129 12345", "02129-12345 (Haan Rheinland)"},
        {"0212 123456", "0212-123456 (Solingen)"},
        {"038853 1234", "038853-1234 (Dr\xF6nnewitz bei Hagenow)"},
    };
    for (const auto& [number, want] : cases) {
        EXPECT_EQ(telephony.DescribeNumber(number, 0), want) << number;
    }
}

}  // namespace
}  // namespace korvane
