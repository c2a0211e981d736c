// scripts/test runs every step even when one before it failed, leaves out only what needs a
// build that failed (and says so), names every failed step at the end and ends with status
// 1; its builds keep line tables only and turn warnings into errors unless asked otherwise,
// and the tests run on a build without sanitizers; KORVANE_THOROUGH runs them on the sanitizer
// build and adds the ThreadSanitizer and fuzz steps.
// The script runs here in a tree of stand-ins: the package check, the layout check, cmake,
// ctest and the fuzz script only note that they ran and fail where a case says.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

using korvane::testing::runCommand;
using korvane::testing::TempFolder;

const std::string kTestScript = KORVANE_TEST_DATA "/../scripts/test";

// A tree with scripts/test and stand-ins for what it runs; `fail` lists what fails: "layout",
// "build" (the build the tests run on), "ctest", "tsan" (the ThreadSanitizer build), "fuzz".
// `thorough` is the value of KORVANE_THOROUGH.
std::string standInTree(TempFolder& folder, const std::string& fail, const char* thorough) {
    const std::string top = folder.file("tree");
    const std::string stubs = folder.file("stubs");
    std::filesystem::create_directories(top + "/scripts");
    std::filesystem::create_directories(top + "/tests/support");
    std::filesystem::create_directories(stubs);
    std::filesystem::copy_file(kTestScript, top + "/scripts/test");
    const std::string log = folder.file("ran.txt");
    auto script = [&](const std::string& path, const std::string& body) {
        folder.write(path.substr(folder.path().string().size() + 1),
                     "#!/bin/sh\necho \"$(basename \"$0\") $*\" >>'" + log + "'\n" + body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    };
    const auto fails = [&](const char* what) { return fail.find(what) != std::string::npos; };
    script(top + "/scripts/install-deps", "exit 0");
    script(top + "/scripts/check-layout", fails("layout") ? "exit 1" : "exit 0");
    script(top + "/scripts/link-programs", "exit 0");
    script(top + "/scripts/fuzz", fails("fuzz") ? "exit 1" : "exit 0");
    script(top + "/tests/support/private_shm.sh", "exec \"$@\"");
    script(top + "/tests/support/private_home.sh", "exec \"$@\"");
    script(stubs + "/cmake",
           std::string("case \"$*\" in\n") + "  '--build build '*|'--build build-sanitize '*) " +
               (fails("build") ? "exit 1" : "exit 0") + " ;;\n" + "  '--build build-tsan '*) " +
               (fails("tsan") ? "exit 1" : "exit 0") + " ;;\n" +
               "  *build-tsan*) mkdir -p build-tsan/bin; printf '#!/bin/sh\\nexit 0\\n' "
               ">build-tsan/bin/capi_test; chmod +x build-tsan/bin/capi_test ;;\n"
               "esac\nexit 0");
    script(stubs + "/ctest", fails("ctest") ? "exit 8" : "exit 0");
    return "cd '" + top + "' && PATH='" + stubs + ":'\"$PATH\" KORVANE_SKIP_TSAN= " +
           "KORVANE_SKIP_FUZZ= KORVANE_FULL_DEBUG_INFO= KORVANE_FUZZ_SECONDS= KORVANE_THOROUGH=" +
           thorough + " scripts/test 2>&1";
}

struct Case {
    const char* thorough;  // KORVANE_THOROUGH
    const char* fail;
    int status;
    std::vector<const char*> said;    // lines that must be in the output
    std::vector<const char*> ran;     // commands the steps ran
    std::vector<const char*> notRan;  // commands left out
};

TEST(TestScript, RunsEveryStepAndNamesTheFailedOnesAtTheEnd) {
    const Case cases[] = {
        // The README's command: the build without sanitizers and its tests, nothing more.
        {"",
         "",
         0,
         {},
         {"check-layout", "-B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=OFF",
          "ctest --test-dir build "},
         {"build-sanitize", "build-tsan", "fuzz"}},
        {"", "ctest", 1, {"test: 1 step(s) failed:", "test:   tests: ctest in build/"}, {}, {}},
        // The thorough run: the sanitizer build in a folder of its own, its tests, the
        // ThreadSanitizer tests with that build's programs, the fuzz targets.
        {"1",
         "",
         0,
         {},
         {"check-layout",
          "-B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON",
          "ctest --test-dir build-sanitize", "cmake --build build-tsan",
          "-DKORVANE_TEST_PROGRAMS_DIR=", "build-sanitize/bin",
          "private_shm.sh tests/support/private_home.sh", "fuzz --seconds 5"},
         {"--build build ", "ctest --test-dir build "}},
        {"1",
         "layout fuzz",
         1,
         {"test: 2 step(s) failed:", "test:   layout:", "test:   fuzz:"},
         {"check-layout", "cmake --build build-sanitize ", "ctest --test-dir build-sanitize",
          "cmake --build build-tsan", "fuzz --seconds 5"},
         {}},
        {"1",
         "build",
         1,
         {"test: 3 step(s) failed:", "test:   build:",
          "test:   tests: not run, as the build failed", "test:   tsan-tests: not run"},
         {"cmake --build build-tsan", "fuzz --seconds 5"},
         {"ctest", "private_shm.sh"}},
        {"1",
         "ctest tsan",
         1,
         {"test: 2 step(s) failed:", "test:   tests: ctest", "test:   tsan-build:"},
         {"ctest --test-dir build-sanitize", "fuzz --seconds 5"},
         {"private_shm.sh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("thorough: ") + c.thorough + ", failing: " + c.fail);
        TempFolder folder;
        const auto run = runCommand(standInTree(folder, c.fail, c.thorough));
        EXPECT_EQ(run.status, c.status) << run.text;
        for (const char* line : c.said) {
            EXPECT_NE(run.text.find(line), std::string::npos) << line << "\n" << run.text;
        }
        const std::string ran = TempFolder::read(folder.file("ran.txt"));
        for (const char* command : c.ran) {
            EXPECT_NE(ran.find(command), std::string::npos) << command << "\n" << ran;
        }
        for (const char* command : c.notRan) {
            EXPECT_EQ(ran.find(command), std::string::npos) << command << "\n" << ran;
        }
        // Every build: line tables only, warnings as errors.
        EXPECT_NE(ran.find("-DKORVANE_WERROR=ON -DKORVANE_LINE_TABLES_ONLY=ON"), std::string::npos)
            << ran;
    }
}

}  // namespace
