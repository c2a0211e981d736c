// A program that a test starts sees the test's own environment entries, whatever it inherits:
// the C library takes the first of two entries of one name and a shell the last, so an
// inherited entry of a name the test sets must not be passed on beside the test's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/run_program.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

using korvane::testing::ChildProcess;

// What a program sees of the variable, read by the C library and by a shell, in one line.
const std::string kBothReadings =
    "printf '%s %s\\n' \"$(printenv KORVANE_TEST_CHOICE)\" \"$KORVANE_TEST_CHOICE\"";

TEST(ChildEnvironment, TheTestsOwnEntryWinsOverAnInheritedOneForTheLibraryAndTheShell) {
    korvane::testing::ScopedEnvironment environment;
    environment.set("KORVANE_TEST_CHOICE", "inherited");
    const std::vector<std::string> own = {"KORVANE_TEST_CHOICE=own"};

    ChildProcess child({"/bin/sh", "-c", kBothReadings}, own);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.readLine(60000).value_or("(nothing)"), "own own");
    EXPECT_EQ(child.wait(), 0);

    korvane::testing::TempFolder folder;
    const std::string out = folder.file("out");
    ASSERT_EQ(korvane::testing::runProgram({"/bin/sh", "-c", kBothReadings}, own, out, out), 0);
    EXPECT_EQ(korvane::testing::TempFolder::read(out), "own own\n");
}

TEST(ChildEnvironment, ADroppedNameIsNotPassedOn) {
    korvane::testing::ScopedEnvironment environment;
    environment.set("KORVANE_TEST_CHOICE", "inherited");
    korvane::testing::TempFolder folder;
    const std::string out = folder.file("out");
    ASSERT_EQ(korvane::testing::runProgram({"/bin/sh", "-c", kBothReadings}, {}, out, out,
                                           {"KORVANE_TEST_CHOICE"}),
              0);
    EXPECT_EQ(korvane::testing::TempFolder::read(out), " \n");
}

}  // namespace
