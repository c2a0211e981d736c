// Every tool answers --help with its usage and exit code 0, and an unknown option with a
// message that names it and exit code 2.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_command.h"

namespace {

TEST(ToolArguments, HelpAndUnknownOptionsAreAlikeInEveryTool) {
    for (const char* tool : {"isdnsim", "kvaudio", "kvcall", "kvcapi", "kvcapiprobe", "kvcsv",
                             "kvdaemon", "kvdb", "kvlang", "kvlinkd", "kvnum", "kvreg"}) {
        const std::string path = std::string(KORVANE_BIN_DIR) + "/" + tool;
        const auto help = korvane::testing::runCommand(path + " --help 2>&1 </dev/null");
        EXPECT_EQ(help.status, 0) << tool << ": " << help.text;
        EXPECT_NE(help.text.find("Usage"), std::string::npos) << tool << ": " << help.text;
        const auto wrong = korvane::testing::runCommand(path + " --no-such-option 2>&1 </dev/null");
        EXPECT_EQ(wrong.status, 2) << tool << ": " << wrong.text;
        EXPECT_NE(wrong.text.find("no-such-option"), std::string::npos)
            << tool << ": " << wrong.text;
    }
}

}  // namespace
