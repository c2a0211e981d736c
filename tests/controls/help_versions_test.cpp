// The release names of the help log: file versions read, the browser component's swapped
// release numbers, and the first release of each table that a version reaches.
#include "controls/help_versions.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Checks the version parser and the two lookups that turn a file version into a release name.
// ParseFileVersion takes text of exactly four numbers and FileVersionText writes the result back,
// while HtmlHelpReleaseName and BrowserReleaseName start from the text itself. Both tables are
// searched by range: a version gets the name of the latest release that is not above it, so many
// cases sit right at the edge of a range.
TEST(FileVersion, OnlyFourNumbersAreAVersion) {
    EXPECT_EQ(FileVersionText(*ParseFileVersion("5.2.3669.0")), "5.2.3669.0");
    // The first number decides before the second: 4 is below 5 although 74 is above 2.
    EXPECT_LT(*ParseFileVersion("4.74.9273.0"), *ParseFileVersion("5.2.0.0"));
    // Each text breaks one rule: none, three or five numbers, an empty part, a letter, a trailing
    // space, a sign, and 70000, which does not fit the 16 bits (at most 65535) of a version part.
    for (const char* bad : {"", "5.2.3669", "5.2.3669.0.1", "5..3669.0", "5.2.x.0", "5.2.3669.0 ",
                            "-1.2.3.4", "70000.0.0.0"}) {
        EXPECT_FALSE(ParseFileVersion(bad)) << bad;
    }
}

TEST(HelpReleaseNames, TheViewersVersionNamesItsRelease) {
    struct Case {
        const char* version;
        const char* name;
    };
    // The third number outranks the fourth, so 5.2.3668.9 is still 1.4 while 5.2.3669.0 is 1.4a.
    // Below the first entry, 4.72.7290.0, the name is "< 1.0"; text that is no version gives an
    // empty name.
    const Case cases[] = {
        {"5.2.3790.2847", "> 1.4a"},
        {"5.2.3669.0", "1.4a"},
        {"5.2.3668.9", "1.4"},
        {"5.2.3626.0", "1.4"},
        {"5.2.3625.0", "1.33"},
        {"4.74.9273.0", "1.33"},
        {"4.74.8857.0", "1.32"},
        {"4.74.8856.0", "1.31"},
        {"4.74.8702.0", "1.3"},
        {"4.73.8561.0", "1.22"},
        {"4.73.8474.0", "1.21a"},
        {"4.73.8412.0", "1.21"},
        {"4.73.8252.0", "1.2"},
        {"4.72.8164.0", "1.1b"},
        {"4.72.7325.0", "1.1a"},
        {"4.72.7323.0", "1.1"},
        {"4.72.7290.0", "1.0"},
        {"4.72.7289.0", "< 1.0"},
        {"", ""},
        {"xdg-open", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlHelpReleaseName(c.version), c.name) << c.version;
    }
}

TEST(HelpReleaseNames, TheBrowserComponentsVersionNamesItsRelease) {
    struct Case {
        const char* version;
        const char* name;
    };
    const Case cases[] = {
        {"8.0.6001.18702", ">= Internet Explorer 8.0.6001.18702"},
        {"6.0.3790.1830", "Internet Explorer 6 (Windows Server 2003)"},
        {"6.0.2900.2180", "Internet Explorer 6 (Windows XP SP2)"},
        {"6.0.2800.1106", "Internet Explorer 6 SP1"},
        {"6.0.2600.0", "Internet Explorer 6 (Windows XP)"},
        {"5.50.4807.2300", "Internet Explorer 5.5 Service Pack 2"},
        {"5.50.4522.1800", "Internet Explorer 5.5 Service Pack 1"},
        {"5.0.2920.0", "Internet Explorer 5.01"},
        {"4.72.3110.8", "Internet Explorer 4.01 Service Pack 1 (SP1)"},
        {"4.70.0.1300", "Internet Explorer 3.02"},  // the component's swapped numbers
        {"4.40.0.308", "Internet Explorer 1.0 (Plus!)"},
        {"4.40.0.307", "< Internet Explorer 1.0 (Plus!)"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BrowserReleaseName(c.version), c.name) << c.version;
    }
    // Below 4.71 the last two numbers change places: 4.70.0.1155 becomes 4.70.1155.0.
    EXPECT_EQ(FileVersionText(BrowserComponentVersion(*ParseFileVersion("4.70.0.1155"))),
              "4.70.1155.0");
    EXPECT_EQ(FileVersionText(BrowserComponentVersion(*ParseFileVersion("4.71.0.544"))),
              "4.71.0.544")
        << "from 4.71 on the numbers stand in their places";
}

}  // namespace
}  // namespace korvane
