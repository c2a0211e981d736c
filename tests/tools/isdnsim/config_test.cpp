// The configuration file: what it sets, and errors that name the line and the mistake.

#include "tools/isdnsim/config.h"

#include <gtest/gtest.h>

#include <sstream>

namespace isdnsim {
namespace {

// The name passed here is what the parser puts before the line number in its messages, so the
// error cases below look for "sim.conf:2:" and not for a real file's name.
SimConfig parse(const std::string& text) {
    std::istringstream in(text);
    return parseConfig(in, "sim.conf", ".");
}

TEST(Config, ReadsControllersPartiesAndCallers) {
    // Controller 2 stands before controller 1 on purpose, so that the result shows sorting and not
    // the order of the text.
    const SimConfig c = parse(
        "[network]\nfast = yes\nblock = 80\n"
        "[controller 2]\nchannels = 30\nmsn = 7000 7001\noptions = internal 0x10\n"
        "services = hold 3pty mwi\n"
        "[controller 1]\nmsn = 5551\n"
        "[party 100]\nname = Echo\nscript = alert; \\\n  answer; echo\n"
        "[caller door]\nfrom = 555\nto = 5551\ncip = 16\npresentation = restricted\n");
    EXPECT_TRUE(c.network.fast);
    EXPECT_EQ(c.network.blockSize, 80u);
    ASSERT_EQ(c.controllers.size(), 2u);
    EXPECT_EQ(c.controllers[0].number, 1u) << "sorted by number";
    EXPECT_EQ(c.controllers[1].bChannels, 30u);
    EXPECT_EQ(c.controllers[1].msns, (std::vector<std::string>{"7000", "7001"}));
    // Named options and plain numbers on one line are combined: "internal" gives 0x01, and with
    // 0x10 that makes 0x11.
    EXPECT_EQ(c.controllers[1].globalOptions, 0x11u);
    // Each service name sets one bit, so three names leave the three bits of 0x109.
    EXPECT_EQ(c.controllers[1].supplementaryServices, 0x109u);
    // The backslash joins the script's two lines, and the indentation of the second one does not
    // reach the steps.
    EXPECT_EQ(scriptText(c.parties.at("100").script), "alert; answer; echo");
    EXPECT_EQ(c.callers.at("door").from.presentation, 1u);
    EXPECT_EQ(c.callers.at("door").from.type, 2u) << "national by default";
    EXPECT_EQ(c.callers.at("door").cip, 16u);
}

TEST(Config, ErrorsNameTheLineAndTheMistake) {
    struct Case {
        const char* text;
        const char* want;
    };
    // The first two texts also pin the line, counted from 1 with the section header included; the
    // others only need the words that describe the mistake.
    const Case cases[] = {
        {"[controller 3]\n", "sim.conf:1: controller 3"},
        {"[controller 1]\nchannels = many\n", "sim.conf:2: channels"},
        {"[party 1]\nscript = alert; dance\n", "unknown script step \"dance\""},
        {"[party 1]\nscript = wait\n", "has 0 argument(s)"},
        {"[party 1]\nscript = dtmf 12x\n", "'x' is no DTMF digit"},
        {"[party 1]\nscript = play missing.wav\n", "cannot open audio file"},
        {"[caller x]\nfrom = 1\n", "has no \"to\" number"},
        {"[caller x]\npresentation = secret\n", "none of allowed, restricted, unavailable"},
        {"[zone]\n", "unknown section [zone]"},
        {"key = value\n", "outside a section"},
        {"[network]\nblock = 4\n", "outside 8..2048"},
    };
    for (const Case& c : cases) {
        try {
            // The result is dropped because only the exception matters. Returning normally is the
            // failure, and an exception of another type is not caught here, so it fails the test
            // too.
            parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos)
                << e.what() << " (wanted " << c.want << ")";
        }
    }
}

TEST(Config, TheDemoNetworkLoads) {
    const SimConfig c = loadConfig(std::string(KORVANE_TEST_DATA) + "/../data/isdnsim/demo.conf");
    EXPECT_EQ(c.controllers.front().msns, (std::vector<std::string>{"5551", "5552"}));
    // A map's count is 0 or 1 for a key, so a sum of 3 means that every one of these parties is
    // present.
    EXPECT_EQ(c.parties.count("100") + c.parties.count("101") + c.parties.count("102"), 3u);
    EXPECT_EQ(c.callers.at("door").to, "5551");
}

}  // namespace
}  // namespace isdnsim
