// The profile report, bit lists and version texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/capi/engine_fixture.h"

namespace korvane::test {
namespace {

TEST(ProfileReportTest, BitLists) {
    struct Case {
        std::uint32_t mask;
        int first, last;
        const char* want;
    };
    // Bits count from zero and only those from first to last are listed: 0x11 has bits 0 and 4,
    // both below 8, so it gives n/a. A last of 40 ends at bit 31, the top of the mask, and a last
    // below first still lists the first bit, as 5 to 2 does with 0xFF.
    const Case cases[] = {{0x11, 8, 31, " n/a"},
                          {0x200, 8, 31, " [9]"},
                          {0x80000101, 0, 40, " [0] [8] [31]"},
                          {0xFF, 5, 2, " [5]"}};
    for (const auto& c : cases) {
        std::string text;
        TCapiCore::BitListText(c.mask, c.first, text, c.last);
        EXPECT_EQ(text, c.want) << std::hex << c.mask;
    }
}

TEST(ProfileReportTest, ReportOfTheInstalledCapi) {
    platform::MessageLoop loop;
    FakeCapi fake("full", 12);
    RecordingDispatch capi;
    ASSERT_TRUE(capi.LoadCapiDll());
    EXPECT_EQ(capi.GetControllerCount(), 10) << "more than ten controllers are reported as ten";
    // Whole trace lines are compared, so the indentation and the star column count as much as the
    // words.
    const auto has = [&](const std::string& line) {
        return std::find(capi.trace.begin(), capi.trace.end(), line) != capi.trace.end();
    };
    EXPECT_TRUE(has("+ - Manufacturer: Fake CAPI"));
    EXPECT_TRUE(has("+ - Version: 2.0 (3.1)"));
    EXPECT_TRUE(has("+ - SerialNr: 0004711"));
    EXPECT_TRUE(has("+ - Controller: 10"));
    EXPECT_TRUE(has("+ + Controller #10"));
    EXPECT_TRUE(has("  + - supported B-Channels: 2"));
    // The star marks an option whose bit is set: 0x11 has bits 0 and 4, so the internal controller
    // and the Supplementary Services carry it, while DTMF, bit 3, does not.
    EXPECT_TRUE(has("    + - * internal controller supported"));
    EXPECT_TRUE(has("    + - * Supplementary Services supported"));
    EXPECT_TRUE(has("    + -   DTMF supported"));
    EXPECT_TRUE(has("    + -   reserved bits: n/a"));
    const CapiControllerProfile& first = capi.ProfileData().Controllers[0];
    EXPECT_EQ(first.GlobalOptions, 0x11u);
    EXPECT_EQ(first.GlobalOptionBits[0], 1);
    EXPECT_EQ(first.GlobalOptionBits[4], 1);
    EXPECT_EQ(first.GlobalOptionBits[3], 0);
    EXPECT_FALSE(capi.GetDllFileName().empty());
    EXPECT_GT(capi.GetDllFileTime(), 0.0);
}

TEST(ProfileReportTest, AvmVersionsAreDecoded) {
    platform::MessageLoop loop;
    FakeCapi fake;
    RecordingDispatch capi;
    ASSERT_TRUE(capi.LoadCapiDll());
    int major = 0, minor = 0, build = 0;
    // With the default FakeCapi the decoder has to report failure through its return value.
    EXPECT_FALSE(capi.DecodeManufacturerVersion(major, minor, build));
}

}  // namespace
}  // namespace korvane::test
