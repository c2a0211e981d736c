/*
 * Tests the debug trace on a real file below a temporary data folder. The trace is state shared by
 * the whole process, so the fixture resets it and the hook around each test. The tests start the
 * trace, write lines and read the file back, or put a file or folder in the way to make a step
 * fail. The last test covers the command line switch, which changes argc and argv in place.
 */
#include "foundation/trace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/trace_switch.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class Trace : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before StartDebug, since the path of the trace file depends on this variable;
        // the 1 replaces a value that is already set.
        setenv("XDG_DATA_HOME", home_.file("data").c_str(), 1);
        StopDebug();
        ClearDebugHook();
    }
    void TearDown() override {
        StopDebug();
        // A test's hook may hold references to its local variables, which are gone by now, so it
        // must not stay for the next test.
        ClearDebugHook();
    }
    std::string traceFile() const { return home_.file("data/Korvane 2/debug.txt"); }
    std::string contents() const { return testing::TempFolder::read(traceFile()); }

    testing::TempFolder home_;
};

TEST_F(Trace, OffUntilStartedThenLinesWithCrLf) {
    EXPECT_EQ(GetDebugFileName(), traceFile());
    DebugWrite("vorher");
    EXPECT_FALSE(DebugEnabled());
    EXPECT_FALSE(fs::exists(traceFile()));

    std::vector<std::string> hooked;
    SetDebugHook([&](const std::string& text) { hooked.push_back(text); });
    StartDebug();  // creates the folder "Korvane 2"
    ASSERT_TRUE(DebugEnabled());
    EXPECT_EQ(DebugFileName(), traceFile());
    DebugWrite("App:Init");
    DebugWrite("GTR:lResfail:");
    DebugWrite("");
    // The file gets CR LF after each text, so the empty one leaves a bare pair; the hook gets the
    // texts without line ends.
    EXPECT_EQ(contents(), "App:Init\r\nGTR:lResfail:\r\n\r\n");
    EXPECT_EQ(hooked, (std::vector<std::string>{"App:Init", "GTR:lResfail:", ""}));
}

TEST_F(Trace, StartEmptiesAnOldTrace) {
    fs::create_directories(fs::path(traceFile()).parent_path());
    home_.write("data/Korvane 2/debug.txt", "old run\r\n");
    StartDebug();
    EXPECT_EQ(contents(), "");
    DebugWrite("D:Beg");
    EXPECT_EQ(contents(), "D:Beg\r\n");
}

TEST_F(Trace, AFailedWriteSwitchesTheTraceOffForGood) {
    StartDebug();
    DebugWrite("eins");
    fs::remove(traceFile());
    fs::create_directory(traceFile());  // a folder in the file's place: the append fails
    DebugWrite("zwei");
    EXPECT_EQ(DebugFileName(), "");
    fs::remove(traceFile());
    DebugWrite("drei");  // the cause has gone, the trace stays off
    EXPECT_FALSE(fs::exists(traceFile()));
}

TEST_F(Trace, AFailedStartLeavesTheTraceOff) {
    home_.write("data", "a file where the data folder belongs");
    // No folder can be created below a plain file. The start has to fail without an exception, and
    // the write after it must do nothing.
    StartDebug();
    EXPECT_FALSE(DebugEnabled());
    DebugWrite("x");
}

TEST_F(Trace, LinesFromManyThreadsStayWhole) {
    StartDebug();
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 100; ++i) {
                DebugWrite("thread " + std::to_string(t) + " line " + std::to_string(i) +
                           std::string(100, 'x'));
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    std::istringstream in(contents());
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        ASSERT_FALSE(line.empty());
        // getline takes away only the LF, so a whole line still ends in CR.
        ASSERT_EQ(line.back(), '\r');
        lines.insert(line);
    }
    // The texts all differ, 8 threads with 100 lines each, so a lost line would leave the set with
    // fewer than 800.
    EXPECT_EQ(lines.size(), 800u);
}

// "-D" or "/D" (in any case) as the first argument starts the trace and is taken away before
// the program's own options are read; anywhere else it is an ordinary argument.
TEST_F(Trace, SwitchOfTheFirstArgument) {
    struct Case {
        std::vector<std::string> args;
        bool starts;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {{"prog", "-D", "--help"}, true, {"prog", "--help"}},
        {{"prog", "/D"}, true, {"prog"}},
        {{"prog", "-d", "x"}, true, {"prog", "x"}},
        {{"prog", "/d", "-D"}, true, {"prog", "-D"}},
        {{"prog", "--help", "-D"}, false, {"prog", "--help", "-D"}},
        {{"prog", "-Dx"}, false, {"prog", "-Dx"}},
        {{"prog"}, false, {"prog"}},
    };
    for (const Case& c : cases) {
        // A trace started by the case before would still be on and spoil the cases that expect
        // false.
        StopDebug();
        std::vector<std::string> storage = c.args;
        std::vector<char*> argv;
        for (std::string& arg : storage) {
            // These pointers lead into storage, which must therefore outlive argv and keep its
            // strings unchanged in number.
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int argc = static_cast<int>(c.args.size());
        EXPECT_EQ(StartDebugFromArguments(argc, argv.data()), c.starts) << c.args.back();
        EXPECT_EQ(DebugEnabled(), c.starts) << c.args.back();
        ASSERT_EQ(argc, static_cast<int>(c.left.size())) << c.args.back();
        EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + argc), c.left);
        // The closing null has to move up with the arguments: for "prog -D --help" argc falls from
        // 3 to 2 and argv[2] is null.
        EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
    }
}

}  // namespace
}  // namespace korvane
