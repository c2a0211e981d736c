// scripts/run configures a build of the programs alone: the telephone, the simulator, the
// providers and the command-line tools, optimised, without sanitizers, and not one test,
// benchmark or fuzz target. Only the configure runs here; what it would build is read from
// ninja's own lists.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

using korvane::testing::runCommand;
using korvane::testing::TempFolder;

const std::string kRunSourceRoot = KORVANE_TEST_DATA "/..";

std::set<std::string> lineSet(const std::string& text) {
    std::set<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.insert(line);
    }
    return result;
}

TEST(RunScript, BuildsOnlyTheProgramsItStartsOptimised) {
    TempFolder folder;
    const std::string build = folder.file("build-run");
    const auto configured = runCommand("cd '" + kRunSourceRoot + "' && KORVANE_BUILD_DIR='" +
                                       build + "' scripts/run --configure </dev/null 2>&1");
    ASSERT_EQ(configured.status, 0) << configured.text;

    // Every program and library that the build's default target makes.
    const auto outputs =
        runCommand("ninja -C '" + build + "' -t targets all | cut -d: -f1 | grep -E '^(bin|lib)/'");
    ASSERT_EQ(outputs.status, 0) << outputs.text;
    const std::set<std::string> made = lineSet(outputs.text);
    for (const char* program :
         {"bin/korvane2", "bin/kvdaemon", "bin/isdnsim", "bin/kvcall", "bin/kvreg",
          "bin/kvcapiprobe", "bin/tapihost", "lib/libkorvint.so", "lib/libkorvi20.so"}) {
        EXPECT_TRUE(made.contains(program)) << program << " is not built\n" << outputs.text;
    }
    for (const std::string& output : made) {
        for (const char* word : {"test", "gtest", "gmock", "bench", "fuzz"}) {
            EXPECT_EQ(output.find(word), std::string::npos) << output;
        }
    }

    // Each compile of the build: optimised, no sanitizer.
    const auto commands = runCommand("ninja -C '" + build + "' -t commands all");
    ASSERT_EQ(commands.status, 0);
    int compiles = 0;
    for (const std::string& command : lineSet(commands.text)) {
        if (command.find(" -c ") == std::string::npos) {
            continue;
        }
        ++compiles;
        EXPECT_NE(command.find(" -O2 "), std::string::npos) << command;
        EXPECT_EQ(command.find("-fsanitize"), std::string::npos) << command;
    }
    EXPECT_GT(compiles, 100) << commands.text.substr(0, 2000);
}

}  // namespace
