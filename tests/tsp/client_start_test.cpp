// Starting the program from the provider's INI file: an argument vector, never a shell, no
// child left behind for the telephony service to reap, and nothing of the service's process
// handed to the program.

#include "tsp/client_start.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/ini/ini_file.h"
#include "tests/daemon/links/link_test_support.h"
#include "tests/support/descriptor_report.h"
#include "tsp/server.h"

namespace korvane::tsp {
namespace {

TEST(ClientStart, TheCommandLineIsSplitIntoWordsWithQuotesGrouping) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"/opt/korvane/korvane2 -m -q", {"/opt/korvane/korvane2", "-m", "-q"}},
        {"\"/opt/Korvane 2/korvane2\"  -m\t-q", {"/opt/Korvane 2/korvane2", "-m", "-q"}},
        {"a\"b c\"d \"\"", {"ab cd", ""}},
        {"x; rm -rf /", {"x;", "rm", "-rf", "/"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
    }
}

// Waits (real time: the program runs on its own) until `file` exists.
bool appears(const std::filesystem::path& file) {
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(file);
}

class ClientStartFromIni : public ::testing::Test {
  protected:
    ClientStartFromIni()
        : server_(TspVariant::TwoWay(), LinkNames{"unused", "TestStartServer", "TestStartClient",
                                                  folder_.path() / "korvitsp.ini"}) {
        EXPECT_EQ(server_.TSPInterface_Init(loop_), TSPERR_NOERROR);
    }
    void configure(const std::string& commandLine, int autoStart) {
        const auto ini = folder_.path() / "korvitsp.ini";
        platform::writeIniString(ini, kIniSection, "TSPClientApp", commandLine);
        platform::writeIniInteger(ini, kIniSection, "AutoStartClient", autoStart);
    }

    testing::RuntimeFolder folder_;
    platform::MessageLoop loop_;
    TspServer server_;
};

TEST_F(ClientStartFromIni, TheProgramIsStartedOnceAndNoChildIsLeft) {
    const auto marker = folder_.path() / "started";
    configure("touch \"" + marker.string() + "\"", 1);
    EXPECT_EQ(server_.StartTSPClientApp(), TSPERR_NOCLIENT);
    EXPECT_TRUE(appears(marker));
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "the provider's process has no child left to reap";
}

TEST_F(ClientStartFromIni, NothingIsStartedWhenSwitchedOffOrEmptyOrMissing) {
    const auto marker = folder_.path() / "started";
    configure("touch \"" + marker.string() + "\"", 0);
    EXPECT_EQ(server_.StartTSPClientApp(), TSPERR_NOCLIENT);
    configure("", 1);
    EXPECT_EQ(server_.StartTSPClientApp(), TSPERR_NOCLIENT);
    configure("/nonexistent/korvane2 -m -q", 1);
    EXPECT_EQ(server_.StartTSPClientApp(), TSPERR_NOCLIENT);
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::string error;
    EXPECT_FALSE(StartDetached({"/nonexistent/korvane2"}, error));
    EXPECT_NE(error.find("TSPClientApp"), std::string::npos) << error;
    EXPECT_EQ(FindProgram("sh").empty(), false);
}

// The program gets /dev/null as its standard input, output and error and no other descriptor
// of the process that loaded the provider, not even one that a library left inheritable.
TEST_F(ClientStartFromIni, TheProgramGetsNothingButNullStandardDescriptors) {
    const testing::InheritablePipe leftOpen;
    ASSERT_TRUE(leftOpen.valid());
    const auto report = folder_.path() / "descriptors";
    configure("\"" + testing::descriptorReportProgram() + "\" " + report.string(), 1);
    EXPECT_EQ(server_.StartTSPClientApp(), TSPERR_NOCLIENT);
    const auto seen = testing::reportedDescriptors(report);
    ASSERT_TRUE(seen) << "the program reported what it was given";
    EXPECT_TRUE(seen->onlyNullStandardDescriptors()) << seen->describe();
}

}  // namespace
}  // namespace korvane::tsp
