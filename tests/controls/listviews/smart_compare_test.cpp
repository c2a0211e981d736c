// The comparisons of a list view's automatic sort: numbers, date-times and texts.

#include "controls/listviews/smart_compare.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// German separators: period for dates and thousands, comma for decimals, colon for times.
const TSortSeparators kGerman{'.', ':', '.', ','};

// The kind is chosen per pair. "1.234,5" loses its thousands period and equals "1234,5", and "3
// KB" counts as 3. As text "10:05" would come before "9:59", but as times it is later. "10"
// against "Anna" falls back to text, since only one side is a number.
TEST(SmartCompare, NumbersDateTimesAndTextsEachByTheirOwnKind) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"9", "10", -1},          {"100", "10", 1},
        {"1.234,5", "1234,5", 0}, {"3 KB", "12 KB", -1},
        {"3 KB", "3", 0},         {"01.02.2024", "31.01.2024", 1},
        {"10:05", "9:59", 1},     {"01.02.2024 10:00", "01.02.2024 09:00", 1},
        {"Anna", "Bernd", -1},    {"Bernd", "Anna", 1},
        {"Anna", "Anna", 0},      {"10", "Anna", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareCellTexts(c.a, c.b, assSmart, kGerman), c.expected)
            << c.a << " vs " << c.b;
    }
}

TEST(SmartCompare, DefaultStyleComparesTextOnly) {
    // As text the first characters decide, and "9" sorts after "1"; the smart style gives -1 for
    // the same pair.
    EXPECT_EQ(CompareCellTexts("9", "10", assDefault, kGerman), 1);
}

TEST(SmartCompare, HandlerKindsCountNonValuesAsZero) {
    EXPECT_EQ(CompareCellTextsAs("abc", "0", saNumeric, kGerman), 0);
    EXPECT_EQ(CompareCellTextsAs("abc", "1", saNumeric, kGerman), -1);
    // "x" counts as 0, and 01.01.1900 is day 2, so the non-value comes first.
    EXPECT_EQ(CompareCellTextsAs("x", "01.01.1900", saDateTime, kGerman), -1);
    EXPECT_EQ(CompareCellTextsAs("b", "a", saString, kGerman), 1);
    // saHandled compares nothing itself and yields 0 even for different texts.
    EXPECT_EQ(CompareCellTextsAs("b", "a", saHandled, kGerman), 0);
}

TEST(SmartCompare, DateTimeValuesCountDaysFromTheStoredOrigin) {
    double value = 0;
    ASSERT_TRUE(IsDateTimeText("31.12.1899", kGerman, value));
    // 31.12.1899 is day 1, so day 0 is 30.12.1899. A time alone is a fraction of a day: 12 of 24
    // hours is 0.5.
    EXPECT_DOUBLE_EQ(value, 1.0);
    ASSERT_TRUE(IsDateTimeText("12:00", kGerman, value));
    EXPECT_DOUBLE_EQ(value, 0.5);
    EXPECT_FALSE(IsDateTimeText("1.5", kGerman, value));
    EXPECT_FALSE(IsDateTimeText("32.13.2020", kGerman, value));
    EXPECT_FALSE(IsNumericText("zwölf", kGerman, value));
}

}  // namespace
}  // namespace korvane
