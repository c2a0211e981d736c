// Every program switches the trace on when its first argument is "-D" or "/D", and reads its
// other arguments as if the switch were not there.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Every program built beside the tests (test binaries and benchmarks aside).
std::vector<std::string> programs() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(KORVANE_BIN_DIR)) {
        const std::string name = entry.path().filename().string();
        const auto perms = entry.status().permissions();
        if (!entry.is_regular_file() || (perms & fs::perms::owner_exec) == fs::perms::none ||
            name.ends_with("_test") || name.starts_with("bench_")) {
            continue;
        }
        found.push_back(entry.path().string());
    }
    return found;
}

TEST(Programs, DashDOrSlashDSwitchesTheTraceOn) {
    const std::vector<std::string> all = programs();
    ASSERT_GE(all.size(), 11u) << "the tools are built into " << KORVANE_BIN_DIR;
    for (const std::string& program : all) {
        testing::TempFolder home;
        const std::string trace = home.file("Korvane 2/debug.txt");
        const auto runWith = [&](const std::string& args) {
            fs::create_directories(home.file("Korvane 2"));
            home.write("Korvane 2/debug.txt", "from an earlier run\r\n");
            // The windowed programs run without a display.
            return testing::runCommand("env XDG_DATA_HOME='" + home.path().string() +
                                       "' QT_QPA_PLATFORM=offscreen timeout 60 '" + program + "' " +
                                       args + " 2>/dev/null");
        };
        const testing::CommandOutput plain = runWith("--help");
        EXPECT_EQ(plain.status, 0) << program;
        EXPECT_EQ(testing::TempFolder::read(trace), "from an earlier run\r\n")
            << program << ": the trace stays off without the switch";
        for (const char* trace_switch : {"-D", "/D", "-d"}) {
            const testing::CommandOutput traced = runWith(std::string(trace_switch) + " --help");
            EXPECT_EQ(traced.status, 0) << program << " " << trace_switch;
            EXPECT_EQ(traced.text, plain.text) << program << " " << trace_switch;
            EXPECT_EQ(testing::TempFolder::read(trace), "")
                << program << " " << trace_switch << ": the trace starts with an empty file";
        }
    }
}

}  // namespace
}  // namespace korvane
