// The control socket: private to its user whatever the umask, a peer of another user is
// turned away even when the file was opened up by hand, and `isdnsim --send` drives it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "tests/support/child_process.h"
#include "tests/support/run_command.h"
#include "tests/tools/isdnsim/capi_client.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace isdnsim::test {
namespace {

using korvane::testing::ChildProcess;
using korvane::testing::runCommand;

const std::string kIsdnsim = std::string(KORVANE_BIN_DIR) + "/isdnsim";

// Each test gets its own simulator process and socket in a fresh folder, so a test may stop the
// simulator or change the modes of its files without touching the next one.
class ControlSocket : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = makeTempFolder();
        path_ = folder_ + "/ctl";
        // A child inherits the umask, so it has to be cleared before the simulator starts and is
        // put back right after. With nothing masked out, a mode of 0600 on the socket can only
        // come from the simulator itself.
        const mode_t old = ::umask(0);  // the widest a user's shell could have
        sim_.emplace(std::vector<std::string>{kIsdnsim, "--port", "0", "--control", path_},
                     std::vector<std::string>{});
        ::umask(old);
        // Waiting for this line keeps a test from connecting before the socket exists; if it does
        // not come, the assertion ends the setup and the test body is not run.
        const auto line = sim_->readLine(15000);
        ASSERT_TRUE(line && line->find("isdnsim listening") != std::string::npos);
    }
    // The process object goes first, so the folder is not removed under a running simulator that
    // still has its socket there.
    void TearDown() override {
        sim_.reset();
        std::filesystem::remove_all(folder_);
    }
    // The command stands in single quotes for the shell, so it must not contain one itself. Error
    // output is merged into the text, which lets a test look for messages and replies in the same
    // string.
    korvane::testing::CommandOutput send(const std::string& command) {
        return runCommand(kIsdnsim + " --control " + path_ + " --send '" + command + "' 2>&1");
    }

    std::string folder_;
    std::string path_;
    std::optional<ChildProcess> sim_;
};

TEST_F(ControlSocket, IsPrivateWhateverTheUmask) {
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask drops the file type bits, which stat returns in the same field.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ControlSocket, SendPrintsTheReplyAndItsOutcome) {
    auto r = send("status");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.text, "ok\n");
    // No call was made in this fresh simulator, so 99 is unknown: an error reply gives exit status
    // 1, unlike status 3 for a socket nobody listens on and 2 for a missing --control.
    r = send("hangup 99");
    EXPECT_EQ(r.status, 1) << r.text;
    EXPECT_EQ(r.text.rfind("error", 0), 0u) << r.text;
    r = runCommand(kIsdnsim + " --control " + folder_ + "/none --send status 2>&1");
    EXPECT_EQ(r.status, 3) << r.text;
    EXPECT_NE(r.text.find("no simulator listens on"), std::string::npos) << r.text;
    EXPECT_EQ(runCommand(kIsdnsim + " --send status 2>&1").status, 2);
    r = send("stop");
    EXPECT_EQ(r.status, 0) << r.text;
}

// A peer of another user is turned away even when the socket file was opened up.
TEST_F(ControlSocket, APeerOfAnotherUserIsTurnedAway) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    // The other user needs to pass through the folder and to write to the socket file. Without
    // both changes the connect would already fail on file permissions, and the simulator's own
    // check of its peer would not be reached.
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. The child leaves through _exit throughout, so that it does not run the
        // parent's test teardown, and reports by its exit status.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and one byte is held back, so the path stays terminated.
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(11);
        }
        const char line[] = "status\n";
        // The server may have closed already: no SIGPIPE for the write.
        [[maybe_unused]] const auto written = ::send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
        char reply[64];
        // A closed connection reads as 0 and a reset one as -1; both mean that no reply was given.
        // Any byte received means the command was served.
        const ssize_t got = ::read(fd, reply, sizeof reply);
        ::_exit(got <= 0 ? 0 : 12);  // 0: closed without a reply
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no user switch, 11 no connection, 12 served";
    EXPECT_EQ(send("status").status, 0) << "the owner is still served";
}

// Files the simulator is told to write are checked when it starts.
TEST(IsdnsimStart, FoldersAndFilesThatCannotBeWrittenAreErrorsAtOnce) {
    const std::string folder = makeTempFolder();
    // The folder "missing" is not created, so both paths fail for root as well, which a test based
    // on file modes would not achieve.
    const std::pair<std::string, std::string> cases[] = {
        {"--record-dir " + folder + "/missing", "cannot write recordings into"},
        {"--log " + folder + "/missing/sim.log", "cannot write the log"},
    };
    for (const auto& [arguments, words] : cases) {
        const auto r = runCommand(kIsdnsim + " --port 0 --stdin " + arguments + " </dev/null 2>&1");
        EXPECT_EQ(r.status, 1) << arguments << ": " << r.text;
        EXPECT_NE(r.text.find(words), std::string::npos) << arguments << ": " << r.text;
        // The error must come before the simulator announces itself, not at the first recording or
        // log line.
        EXPECT_EQ(r.text.find("listening"), std::string::npos) << arguments << ": " << r.text;
    }
    std::filesystem::remove_all(folder);
}

// A long session keeps a bounded list of ended calls.
TEST(FinishedCalls, OnlyTheNewestAreKept) {
    SimProcess sim(
        "[network]\nfinished-calls = 2\n[controller 1]\nchannels = 2\nmsn = 5551\n"
        "[party 102]\nscript = busy\n");
    CapiApp app;
    ASSERT_EQ(app.registerInfo(), 0u);
    // The calls run one after the other, each up to its DISCONNECT_IND, so they get the ids 1 to 4
    // in order.
    for (int i = 0; i < 4; ++i) {
        _cmsg m = app.connectReq(1, "102", "5551");
        ASSERT_EQ(app.put(m), 0u);
        app.expect(CAPI_CONNECT, CAPI_CONF);
        app.respond(app.expect(CAPI_DISCONNECT, CAPI_IND));
    }
    sim.ok("wait 4 state=cleared");
    std::string calls;
    for (const std::string& line : sim.command("status")) {
        // Six characters hold "call " and a single digit, which is enough for the four calls made
        // here.
        if (line.rfind("call ", 0) == 0) {
            calls += line.substr(0, 6) + ";";
        }
    }
    EXPECT_EQ(calls, "call 3;call 4;");
    // Call 1 has been dropped from the list, so waiting for it is an error even though it did end
    // cleared.
    EXPECT_NE(sim.command("wait 1 state=cleared").back().find("error"), std::string::npos);
}

}  // namespace
}  // namespace isdnsim::test
