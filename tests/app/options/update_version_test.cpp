// What the update check reads from the version history: the line breaks, the version between
// the markers, and the comparison of versions group by group.
#include "app/options/update_version.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

TEST(UpdateVersionTest, LineFeedsGetACarriageReturnExceptFirstAndAfterOne) {
    EXPECT_EQ(NormalizeHistoryLineBreaks("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(NormalizeHistoryLineBreaks("\nx"), "\nx");  // the first character stays alone
    EXPECT_EQ(NormalizeHistoryLineBreaks(""), "");
}

TEST(UpdateVersionTest, TheVersionStandsBetweenTheMarkers) {
    struct Case {
        const char* text;
        const char* want;  // nullptr: no version
    };
    const Case cases[] = {
        {"History\r\n>>>2.4.1<<<\r\n2.4.1: ...", "2.4.1"},
        {">>>2.4.1<<< and >>>9.9<<<", "2.4.1"},  // the first markers count
        {"<<<2.4.1>>>", nullptr},                // closing marker first
        {">>><<<", nullptr},                     // nothing between
        {">>>2.4.1", nullptr},
        {"2.4.1<<<", nullptr},
        {"no markers at all", nullptr},
        {">><<<", nullptr},
    };
    for (const Case& c : cases) {
        const auto version = ExtractServerVersion(c.text);
        if (c.want == nullptr) {
            EXPECT_FALSE(version.has_value()) << c.text;
        } else {
            EXPECT_EQ(version.value_or("<none>"), c.want) << c.text;
        }
    }
    const std::string longer = ">>>" + std::string(60, '1') + "<<<";
    EXPECT_EQ(ExtractServerVersion(longer).value_or(""), std::string(50, '1'));
}

TEST(UpdateVersionTest, VersionsCompareGroupByGroup) {
    struct Case {
        const char* newer;
        const char* older;
    };
    const Case newer[] = {
        {"2.4.1", "Korvane 2.4.0.17"},
        {"1.1.0", "1.0.4095"},  // groups of 4095 and more do not run into the next one
        {"1.0.4096", "1.0.4095"},
        {"2.5", "2.4.9"},
        {"Version 3", "2.99.99"},
        {"10.0.0", "9.0.0"},
        {"1.0.99999999999", "1.0.4294967294"},  // a group too large counts as the largest
    };
    for (const Case& c : newer) {
        EXPECT_GT(VersionValue(c.newer), VersionValue(c.older)) << c.newer << " > " << c.older;
    }
    const Case same[] = {
        {"2.4.1", "Korvane 2.4.1.3"},  // the fourth group is ignored
        {"2.5", "2.5.0"},
        {"2..5", "2.0.5"},  // an empty group is 0
        {"", "0.0.0"},
        {"v2-4", "24"},  // only digits and points count
    };
    for (const Case& c : same) {
        EXPECT_EQ(VersionValue(c.newer), VersionValue(c.older)) << c.newer << " = " << c.older;
    }
}

}  // namespace
}  // namespace korvane::test
