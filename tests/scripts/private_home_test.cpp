// Every test runs in a home of its own: CTest starts each test through
// tests/support/private_home.sh, which points HOME and the XDG folders into a fresh temporary
// folder, never the user's, and removes that folder once the test has ended, with whatever
// the test wrote into it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace {

const std::string kPrivateHome = KORVANE_TEST_DATA "/support/private_home.sh";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// Waits (a minute at most) until `folder` has been removed.
void awaitRemoval(const std::string& folder) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    if (::inotify_add_watch(watch, folder.c_str(), IN_DELETE_SELF) >= 0) {
        pollfd removed{watch, POLLIN, 0};
        ::poll(&removed, 1, 60000);
    }
    ::close(watch);
}

TEST(PrivateHome, AProgramGetsAFreshHomeThatGoesWithWhatItWroteOnceItHasEnded) {
    const auto result = korvane::testing::runCommand(
        kPrivateHome +
        " sh -c 'echo \"$HOME\"; for v in XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME "
        "XDG_STATE_HOME XDG_RUNTIME_DIR; do eval echo \"\\$$v\"; done; "
        "stat -c %a \"$XDG_RUNTIME_DIR\"; "
        "echo \"[FileDialog]\" >\"$XDG_CONFIG_HOME/QtProject.conf\"; exit 3'");
    EXPECT_EQ(result.status, 3) << "the program's exit status is the test's";
    const auto said = lines(result.text);
    ASSERT_EQ(said.size(), 7u) << result.text;
    const std::string& home = said[0];
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_NE(home, user->pw_dir);
    EXPECT_NE(home.find("korvane-test-home."), std::string::npos) << home;
    for (std::size_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(said[i].rfind(home + "/", 0), 0u)
            << "an XDG folder outside the home: " << said[i];
    }
    EXPECT_EQ(said[6], "700") << "the runtime folder must be private";
    awaitRemoval(home);
    EXPECT_FALSE(std::filesystem::exists(home)) << home << " was left behind";
}

// A text measured in a test has the same width on every machine: the home's font
// configuration offers only the fonts scripts/install-deps installs (DejaVu), however many the
// machine has, and every family the windows name resolves to one of them.
TEST(PrivateHome, TextsAreDrawnWithTheFontsTheDependenciesInstall) {
    const auto result = korvane::testing::runCommand(
        kPrivateHome +
        " sh -c 'command -v fc-match >/dev/null || { echo missing; exit 0; }; "
        "for f in Arial Arial:bold sans-serif serif monospace; do "
        "fc-match -f \"%{family[0]}:%{style[0]}\\n\" \"$f\"; done; fc-list -f \"%{file}\\n\"'");
    ASSERT_EQ(result.status, 0) << result.text;
    if (result.text == "missing\n") {
        GTEST_SKIP() << "fc-match is missing: install the Debian package fontconfig";
    }
    const auto said = lines(result.text);
    ASSERT_GT(said.size(), 5u) << result.text;
    const std::vector<std::string> want{"DejaVu Sans:Book", "DejaVu Sans:Bold", "DejaVu Sans:Book",
                                        "DejaVu Serif:Book", "DejaVu Sans Mono:Book"};
    EXPECT_EQ(std::vector<std::string>(said.begin(), said.begin() + 5), want) << result.text;
    for (std::size_t i = 5; i < said.size(); ++i) {
        EXPECT_EQ(said[i].rfind("/usr/share/fonts/truetype/dejavu/DejaVu", 0), 0u)
            << "a font the dependencies do not install: " << said[i];
    }
}

// What CTest runs: every test of this build, the programs' and the scripts', is started
// through the sandbox: a /dev/shm of its own (tests/support/private_shm.sh), so that the CAPI
// library's machine-wide lock is the test's alone, and in it a private home.
TEST(PrivateHome, EveryTestOfTheBuildIsStartedInAPrivateHomeAndSharedMemory) {
    const auto result = korvane::testing::runCommand(
        "ctest --test-dir '" KORVANE_BUILD_DIR
        "' --show-only=json-v1 2>/dev/null | python3 -c '"
        "import json, sys\n"
        "tests = json.load(sys.stdin)[\"tests\"]\n"
        "print(len(tests))\n"
        "for t in tests:\n"
        "    c = [p.rsplit(\"/\", 1)[-1] for p in t[\"command\"][:2]]\n"
        "    if c != [\"private_shm.sh\", \"private_home.sh\"]:\n"
        "        print(t[\"name\"], t[\"command\"][:2])\n"
        "'");
    ASSERT_EQ(result.status, 0) << result.text;
    const auto said = lines(result.text);
    ASSERT_FALSE(said.empty());
    EXPECT_GT(std::stoi(said[0]), 100) << "the build's tests were not all listed";
    EXPECT_EQ(said.size(), 1u) << "started outside a private home and /dev/shm:\n" << result.text;
}

}  // namespace
