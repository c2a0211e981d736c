// scripts/check-layout on small fixture trees: an include from a lower layer into a higher
// one fails and is named with its file and line; includes the layer order allows pass; a
// file that clang-format would change fails with the command that fixes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

using korvane::testing::runCommand;
using korvane::testing::TempFolder;

// Builds throwaway source trees, runs the real check-layout script on them and judges its exit
// status and its text. FixtureTree owns the folder and starts the script; a test adds files first
// and then calls check() with the one check it wants. The layer tests need only the text of the
// include lines, while the format test depends on the style file copied into the tree.
const std::string kSourceRoot = KORVANE_TEST_DATA "/..";
// Must stay below kSourceRoot: namespace-scope strings in one file are initialised in the order
// they are written.
const std::string kCheckLayout = kSourceRoot + "/scripts/check-layout";

// A fixture tree (not a git work tree, so every C++ file below it is checked) with the
// repository's .clang-format.
class FixtureTree {
  public:
    FixtureTree() {
        std::filesystem::copy_file(kSourceRoot + "/.clang-format", tree_ / ".clang-format");
    }
    void add(const std::string& path, const std::string& text) const {
        // The parent folders come first, since writing a file does not create them.
        std::filesystem::create_directories((tree_ / path).parent_path());
        tree_.write(path, text);
    }
    // `only` goes into the shell command unquoted and must be a single word, such as "layers" or
    // "format". Error output is merged in, so the tests find messages from either stream in one
    // text.
    korvane::testing::CommandOutput check(const std::string& only) const {
        return runCommand(kCheckLayout + " --root '" + tree_.path().string() + "' --only " + only +
                          " 2>&1");
    }

  private:
    TempFolder tree_;
};

TEST(CheckLayout, AnUpwardIncludeFailsAndIsNamed) {
    struct Case {
        const char* file;
        const char* include;
    };
    // The first six cases each cross one step up: platform, foundation, audio, capi, daemon,
    // controls, app. The next three set tsp apart: daemon and controls may not include it, nor may
    // it include controls. The last two keep tests and tools out of the program's own layers.
    const Case cases[] = {
        {"platform/base/clock_user.h", "foundation/trace.h"},
        {"foundation/records/row.cpp", "audio/wave_format.h"},
        {"audio/codec/alaw_user.cpp", "capi/line.h"},
        {"capi/core_user.cpp", "daemon/command_options.h"},
        {"daemon/links/link_user.h", "controls/message_bridge.h"},
        {"controls/form_user.cpp", "app/main_form.h"},
        {"daemon/provider_user.cpp", "tsp/provider.h"},
        {"controls/provider_user.cpp", "tsp/provider.h"},
        {"tsp/host_user.cpp", "controls/message_bridge.h"},
        {"platform/net/test_user.cpp", "tests/support/temp_folder.h"},
        {"capi/tool_user.cpp", "tools/isdnsim/call.h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " -> " + c.include);
        // A tree for each case, so that one case's bad include cannot make another fail.
        FixtureTree tree;
        tree.add("platform/base/fine.h", "#pragma once\n");
        // The included header is never created, so the verdict has to come from the path in the
        // include line. That line is the file's first, hence the ":1:" looked for below.
        tree.add(c.file, std::string("#include \"") + c.include + "\"\n");
        const auto result = tree.check("layers");
        // Exactly 1: a script that the shell cannot find ends with 127 and must not pass as a
        // refusal.
        EXPECT_EQ(result.status, 1) << result.text;
        EXPECT_NE(result.text.find(std::string(c.file) + ":1:"), std::string::npos) << result.text;
        EXPECT_NE(result.text.find(c.include), std::string::npos) << result.text;
        // The harmless file must not be blamed along with the bad one.
        EXPECT_EQ(result.text.find("fine.h"), std::string::npos) << result.text;
    }
}

// All files share one tree, so a single wrong refusal fails the test and the script's text names
// it. Layers may be skipped on the way down, as from app to platform.
TEST(CheckLayout, IncludesTheLayerOrderAllowsPass) {
    FixtureTree tree;
    tree.add("app/main_form.cpp", "#include \"platform/msg/message.h\"\n");
    tree.add("controls/bridge.cpp", "#include \"daemon/client_window_registry.h\"\n");
    tree.add("daemon/lookup/lookup.cpp", "#include \"daemon/links/tsp_records.h\"\n");
    // The counterpart of the refused daemon to tsp include: this direction is allowed.
    tree.add("tsp/provider.cpp", "#include \"daemon/links/tsp_records.h\"\n");
    tree.add("capi/line.cpp", "#include \"audio/data_queue.h\"\n");
    // A header named without a folder belongs to no layer.
    tree.add("foundation/version.cpp", "#include \"korvane_version.h\"\n");
    // tools, tests and bench stand above the layers and may reach into them.
    tree.add("tools/kvcall/main.cpp", "#include \"app/main_form.h\"\n");
    tree.add("tests/app/form_test.cpp", "#include \"tsp/provider.h\"\n");
    tree.add("bench/call_bench.cpp", "#include \"tests/support/temp_folder.h\"\n");
    const auto result = tree.check("layers");
    EXPECT_EQ(result.status, 0) << result.text;
}

TEST(CheckLayout, AnUnformattedFileFailsWithTheFixCommand) {
    FixtureTree tree;
    tree.add("foundation/tidy.cpp", "int tidy = 1;\n");
    tree.add("foundation/untidy.cpp", "int   untidy=1 ;\n");
    const auto failing = tree.check("format");
    EXPECT_EQ(failing.status, 1) << failing.text;
    // The path is relative to the root given to the script, not the temporary folder's full path.
    EXPECT_NE(failing.text.find("clang-format -i foundation/untidy.cpp"), std::string::npos)
        << failing.text;
    // "foundation/tidy.cpp" is not part of "foundation/untidy.cpp", so the bad file's name cannot
    // trigger this by accident.
    EXPECT_EQ(failing.text.find("  foundation/tidy.cpp"), std::string::npos) << failing.text;

    // Replaces the same file in the same tree, so its text alone turns the verdict.
    tree.add("foundation/untidy.cpp", "int untidy = 1;\n");
    const auto passing = tree.check("format");
    EXPECT_EQ(passing.status, 0) << passing.text;
}

}  // namespace
