// The engine's lower layers against the simulated network, through the real libcapi20:
// registration, the profile report, listening, the default answer to a call nobody takes,
// a release that leaves no thread behind, and connections to the server that no started
// program inherits.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "tests/capi/engine_fixture.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

const char* const kOneController = R"(
[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services

[caller ring]
from = 5550100
to = 5551
script = alert
)";

const char* const kTwoControllers = R"(
[controller 1]
channels = 2
msn = 5551
options = internal

[controller 2]
channels = 2
msn = 6661
options = internal dtmf
)";

int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

bool traced(const RecordingDispatch& capi, const std::string& line) {
    return std::find(capi.trace.begin(), capi.trace.end(), line) != capi.trace.end();
}

class EngineSimTest : public ::testing::Test {
  protected:
    void pumpUntil(const std::function<bool()>& ready) {
        ASSERT_TRUE(eventually([&] {
            loop.waitAndProcess(20);
            return ready();
        }));
    }
    platform::MessageLoop loop;
};

// Registered on the window thread, where the library gives the application's descriptor,
// the engine runs no thread of its own: the window thread's loop fetches the messages and
// times the ticks. With the receive thread asked for, the engine runs its threads. Either
// way a release leaves none behind.
TEST_F(EngineSimTest, RegistersReadsTheProfileAndReleasesWithoutLeavingThreads) {
    isdnsim::test::SimProcess sim(kTwoControllers);
    struct Case {
        const char* receiveThread;  // $KORVANE_CAPI_RECEIVE_THREAD, or null
        bool threadsWhileRegistered;
    };
    for (const Case c : {Case{nullptr, false}, Case{"1", true}}) {
        SCOPED_TRACE(c.receiveThread == nullptr ? "fetched on the window thread"
                                                : "fetched by the receive thread");
        const int before = threadCount();
        {
            RecordingDispatch capi;
            EXPECT_FALSE(capi.Register(8, 2, 2048));
            EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidParameter);
            if (c.receiveThread != nullptr) {
                ::setenv("KORVANE_CAPI_RECEIVE_THREAD", c.receiveThread, 1);
            }
            const bool registered = capi.Register(7, 7, 2048);
            ::unsetenv("KORVANE_CAPI_RECEIVE_THREAD");
            ASSERT_TRUE(registered) << capi.ErrorCode();
            EXPECT_EQ(capi.ReceivesOnWindowThread(), c.receiveThread == nullptr);
            EXPECT_EQ(capi.GetControllerCount(), 2);
            EXPECT_TRUE(traced(capi, "+ - Controller: 2"));
            EXPECT_TRUE(traced(capi, "+ + Controller #2"));
            EXPECT_TRUE(traced(capi, "    + - * DTMF supported"));
            // Two controller lines, then seven call lines.
            EXPECT_EQ(capi.LineCount(), 9u);
            EXPECT_EQ(capi.GetCallLine(1), 3u);
            if (c.threadsWhileRegistered) {
                EXPECT_GT(threadCount(), before);
            } else {
                EXPECT_EQ(threadCount(), before) << "a CAPI thread runs beside the window thread";
            }
            EXPECT_TRUE(capi.Release());
            EXPECT_EQ(capi.ErrorCode(), kCapiStatusOk);
            EXPECT_EQ(threadCount(), before) << "release must leave no CAPI thread behind";
        }
    }
}

TEST_F(EngineSimTest, ListensAndAnswersAnUntakenCallWithTheDefaultReject) {
    isdnsim::test::SimProcess sim(kOneController);
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(2, 7, 2048)) << capi.ErrorCode();
    EXPECT_EQ(capi.GetControllerCount(), 1);

    TCapiMessageRecord record;
    const std::uint16_t number = capi.NextMessageNumber();
    ASSERT_EQ(capi.ListenReq(record, 1, number, 0x1FF, 0x10012, 0, {}, {}), 0);
    const std::string listened = "LISTEN_CONF line 1 #" + std::to_string(number);
    pumpUntil([&] {
        return std::find(capi.events.begin(), capi.events.end(), listened) != capi.events.end();
    });

    EXPECT_EQ(sim.ok("call ring"), "ok call 1");
    pumpUntil([&] {
        return std::any_of(capi.events.begin(), capi.events.end(), [](const std::string& e) {
            return e.rfind("CONNECT_IND line 2", 0) == 0;
        });
    });
    // Nobody took the call: the engine answered Reject 1 ("ignore call"), and with no other
    // application to take it the network cleared it as "no user responding".
    const std::string cleared = sim.ok("wait 1 state=cleared");
    EXPECT_NE(cleared.find("cause=18"), std::string::npos) << cleared;
    EXPECT_NE(sim.readFile("sim.log").find("ignores"), std::string::npos);
    EXPECT_TRUE(capi.Release());
}

// The descriptors open in this process, each with whether it is close-on-exec.
std::map<int, bool> descriptorsWithCloseOnExec() {
    std::map<int, bool> descriptors;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) {
            descriptors[fd] = (flags & FD_CLOEXEC) != 0;
        }
    }
    return descriptors;
}

// The library opens its connections to the CAPI server without close-on-exec. A program the
// telephone starts (a browser left open) must not get them: the server would keep the
// application, and its calls, after the telephone ended. Every descriptor that loading the
// library and registering opened is close-on-exec.
TEST_F(EngineSimTest, TheConnectionsToTheServerAreNotInheritedByStartedPrograms) {
    isdnsim::test::SimProcess sim(kOneController);
    const std::map<int, bool> before = descriptorsWithCloseOnExec();
    RecordingDispatch capi;
    ASSERT_TRUE(capi.Register(2, 7, 2048)) << capi.ErrorCode();
    std::set<int> opened;
    for (const auto& [fd, closeOnExec] : descriptorsWithCloseOnExec()) {
        if (before.count(fd) == 0) {
            opened.insert(fd);
            EXPECT_TRUE(closeOnExec) << "descriptor " << fd << " would pass to a started program";
        }
    }
    EXPECT_FALSE(opened.empty()) << "registering opened a connection to the server";
    EXPECT_TRUE(capi.Release());
}

std::string runTool(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n = 0;
    while (pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    status = pipe != nullptr ? ::pclose(pipe) : -1;
    return output;
}

TEST(KvCapiProbeTest, PrintsTheProfileReportAndTheLines) {
    isdnsim::test::SimProcess sim(kTwoControllers);  // points HOME at its .capi20rc
    int status = 0;
    const std::string out = runTool(
        std::string(KORVANE_BIN_DIR) + "/kvcapiprobe --seconds 1 --lang en 2>/dev/null", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("+ - Controller: 2"), std::string::npos) << out;
    EXPECT_NE(out.find("     4  call                 0"), std::string::npos) << out;
    EXPECT_NE(out.find("LISTEN_REQ"), std::string::npos) << out;
    // The library line has no dangling separator, and no column says its name twice.
    EXPECT_NE(out.find("successfully loaded\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("controller controller"), std::string::npos) << out;
    // What the engine sends while releasing is not part of the report; it ends there.
    const auto released = out.find("Released.");
    ASSERT_NE(released, std::string::npos) << out;
    EXPECT_EQ(out.substr(released), "Released.\n");

    // --verbose keeps the engine's whole trace, shutdown included.
    const std::string verbose =
        runTool(std::string(KORVANE_BIN_DIR) + "/kvcapiprobe --verbose 2>/dev/null", status);
    EXPECT_EQ(status, 0) << verbose;
    EXPECT_NE(verbose.find("CAPI release requested."), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("CAPI shutdown successfull."), std::string::npos) << verbose;
}

TEST(KvCapiProbeTest, WithoutACapiItSaysWhyAndFails) {
    const std::string home = isdnsim::test::makeTempFolder();
    int status = 0;
    const std::string out =
        runTool("HOME=" + home + " " + std::string(KORVANE_BIN_DIR) + "/kvcapiprobe --lang de 2>&1",
                status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("Status 4: CAPI ist nicht installiert"), std::string::npos) << out;
    EXPECT_NE(out.find("Kein CAPI-Controller und kein Simulator wurde erreicht"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("CapiDebug"), std::string::npos) << out;
    EXPECT_EQ(out.find("release subsystem"), std::string::npos) << out;
    const std::string english = runTool(
        "HOME=" + home + " LC_ALL=C " + std::string(KORVANE_BIN_DIR) + "/kvcapiprobe 2>&1", status);
    EXPECT_NE(english.find("Status 4: CAPI is not installed"), std::string::npos) << english;
    EXPECT_NE(english.find("scripts/sim-demo start"), std::string::npos) << english;
    std::filesystem::remove_all(home);
}

TEST(KvCapiProbeTest, WrongArgumentsGiveExitCode2) {
    for (const char* arguments :
         {"--frob", "--seconds", "--seconds 0.5", "--controller 0", "--lang xx"}) {
        int status = 0;
        const std::string out =
            runTool(std::string(KORVANE_BIN_DIR) + "/kvcapiprobe " + arguments + " 2>&1", status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << arguments << ": " << out;
    }
}

}  // namespace
}  // namespace korvane::test
