// The README's first-call block, run as a new user would paste it: word for word, in
// one non-interactive shell, with a fresh HOME (no ~/.capi20rc) and a fresh runtime folder.
// Only the simulator's port differs, so that builds side by side do not meet on 2662.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/run_command.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace isdnsim::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(KORVANE_TEST_DATA).parent_path();

// The indented lines that follow the heading, up to the first paragraph of text.
std::string readmeBlock(const std::string& heading) {
    std::ifstream in(kSource / "README.md");
    std::string line;
    while (std::getline(in, line) && line != heading) {
    }
    std::string block;
    while (std::getline(in, line)) {
        if (line.rfind("    ", 0) == 0) {
            block += line.substr(4) + "\n";
        } else if (!line.empty() || !block.empty()) {
            break;
        }
    }
    return block;
}

unsigned freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::size_t count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++n;
    }
    return n;
}

TEST(ReadmeDemo, TheTryingACallBlockWorksAsWritten) {
    if (fs::weakly_canonical(fs::path(KORVANE_BIN_DIR)) !=
        fs::weakly_canonical(kSource / "build" / "bin")) {
        GTEST_SKIP() << "the README's examples run the programs of build/bin/ (scripts/test "
                        "builds there); this build is "
                     << KORVANE_BIN_DIR;
    }
    // The README's examples take the programs from bin/, the link scripts/test makes after
    // its build; a build made without scripts/test has no link yet.
    if (!fs::exists(fs::symlink_status(kSource / "bin"))) {
        const auto linked = korvane::testing::runCommand(
            "'" + (kSource / "scripts" / "link-programs").string() + "' build 2>&1");
        ASSERT_EQ(linked.status, 0) << linked.text;
    }
    if (fs::weakly_canonical(kSource / "bin") != fs::weakly_canonical(fs::path(KORVANE_BIN_DIR))) {
        GTEST_SKIP() << "bin/ links to the programs of another build (scripts/run's?), not "
                     << KORVANE_BIN_DIR;
    }
    const std::string block = readmeBlock("## A first call, without an ISDN controller");
    ASSERT_NE(block.find("scripts/sim-demo start"), std::string::npos) << block;
    const std::string home = makeTempFolder();
    const std::string runtime = makeTempFolder();
    const std::string script = home + "/block.sh";
    writeFileAt(script, block);
    fs::remove(kSource / "build" / "demo" / "echo.wav");

    const std::string command = "cd '" + kSource.string() + "' && env HOME=" + home +
                                " XDG_RUNTIME_DIR=" + runtime +
                                " LC_ALL=C KORVANE_SIM_PORT=" + std::to_string(freePort()) +
                                " bash " + script + " </dev/null 2>&1";
    const auto r = korvane::testing::runCommand(command);
    // The block leaves the simulator running for the README's next blocks; the README's
    // last block stops it, as here.
    const std::string stop = "cd '" + kSource.string() + "' && env HOME=" + home +
                             " XDG_RUNTIME_DIR=" + runtime +
                             " LC_ALL=C scripts/sim-demo stop </dev/null 2>&1";
    const auto stopped = korvane::testing::runCommand(stop);
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("wrote " + home + "/.capi20rc"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("log:  build/demo/isdnsim.log"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("Manufacturer: isdnsim"), std::string::npos) << r.text;
    EXPECT_EQ(count(r.text, "state 5 Connected"), 2u) << "the dialled call and the answered one\n"
                                                      << r.text;
    EXPECT_NE(r.text.find("incoming call from 5550100 to 5551"), std::string::npos) << r.text;
    EXPECT_NE(stopped.text.find("the simulator stopped"), std::string::npos) << stopped.text;
    EXPECT_EQ(r.text.find("CapiDebug"), std::string::npos) << r.text;

    // The recording is where the README says, a WAV file with the echo in it.
    std::ifstream wav(kSource / "build" / "demo" / "echo.wav", std::ios::binary);
    std::string header(44, '\0');
    wav.read(header.data(), 44);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_GT(fs::file_size(kSource / "build" / "demo" / "echo.wav"), 16000u);
    EXPECT_FALSE(fs::exists(kSource / "echo.wav"));
    // Nothing is left running: the pid file is gone with the simulator.
    EXPECT_FALSE(fs::exists(fs::path(runtime) / "korvane" / "isdnsim.pid"));
    fs::remove_all(home);
    fs::remove_all(runtime);
}

// scripts/sim-demo keeps a ~/.capi20rc that points elsewhere, and says so and what to do;
// it tells when the simulator does not run.
TEST(SimDemo, SaysWhereTheCapiLibraryWillConnect) {
    if (fs::weakly_canonical(fs::path(KORVANE_BIN_DIR)) !=
        fs::weakly_canonical(kSource / "build" / "bin")) {
        GTEST_SKIP() << "scripts/sim-demo runs build/bin/; this build is " << KORVANE_BIN_DIR;
    }
    const std::string home = makeTempFolder();
    const std::string runtime = makeTempFolder();
    writeFileAt(home + "/.capi20rc", "# the office's CAPI server\nREMOTE rcapi 10.1.2.3 2662\n");
    const std::string port = std::to_string(freePort());
    const std::string env = "cd '" + kSource.string() + "' && env HOME=" + home +
                            " XDG_RUNTIME_DIR=" + runtime + " KORVANE_SIM_PORT=" + port + " ";
    auto r = korvane::testing::runCommand(env + "scripts/sim-demo call door </dev/null 2>&1");
    EXPECT_EQ(r.status, 3) << r.text;
    EXPECT_NE(r.text.find("the simulator does not run; start it with scripts/sim-demo start"),
              std::string::npos)
        << r.text;

    r = korvane::testing::runCommand(env + "scripts/sim-demo start </dev/null 2>&1");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("points the CAPI library at REMOTE rcapi 10.1.2.3 2662"),
              std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("REMOTE rcapi 127.0.0.1 " + port), std::string::npos) << r.text;
    std::ifstream rc(home + "/.capi20rc");
    std::stringstream kept;
    kept << rc.rdbuf();
    EXPECT_EQ(kept.str(), "# the office's CAPI server\nREMOTE rcapi 10.1.2.3 2662\n");

    r = korvane::testing::runCommand(env + "scripts/sim-demo status </dev/null 2>&1");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("ok"), std::string::npos) << r.text;
    r = korvane::testing::runCommand(env + "scripts/sim-demo stop </dev/null 2>&1");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("the simulator stopped"), std::string::npos) << r.text;
    fs::remove_all(home);
    fs::remove_all(runtime);
}

// A second start while the simulator runs, from a fresh HOME, still points the CAPI library
// at it; the first start of the telephone's settings gets two connections, a chosen number
// is kept.
TEST(SimDemo, AFreshHomeIsSetUpAlsoWhenTheSimulatorRuns) {
    if (fs::weakly_canonical(fs::path(KORVANE_BIN_DIR)) !=
        fs::weakly_canonical(kSource / "build" / "bin")) {
        GTEST_SKIP() << "scripts/sim-demo runs build/bin/; this build is " << KORVANE_BIN_DIR;
    }
    const std::string first = makeTempFolder();
    const std::string second = makeTempFolder();
    const std::string runtime = makeTempFolder();
    const std::string port = std::to_string(freePort());
    const auto in = [&](const std::string& home) {
        return "cd '" + kSource.string() + "' && env HOME=" + home + " XDG_CONFIG_HOME=" + home +
               "/.config XDG_RUNTIME_DIR=" + runtime + " KORVANE_SIM_PORT=" + port + " ";
    };
    const std::string connections =
        "build/bin/kvreg get 'Software\\Dravenholt Software\\Korvane 2\\Settings' "
        "CapiMaxCon 2>&1";

    // The user of the second home chose one connection before.
    auto r = korvane::testing::runCommand(
        in(second) +
        "build/bin/kvreg set 'Software\\Dravenholt Software\\Korvane 2\\Settings' "
        "CapiMaxCon dword 1 2>&1");
    ASSERT_EQ(r.status, 0) << r.text;

    r = korvane::testing::runCommand(in(first) + "scripts/sim-demo start </dev/null 2>&1");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("two connections"), std::string::npos) << r.text;
    EXPECT_EQ(korvane::testing::runCommand(in(first) + connections).text, "2\n");

    r = korvane::testing::runCommand(in(second) + "scripts/sim-demo start </dev/null 2>&1");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("already runs"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("wrote " + second + "/.capi20rc"), std::string::npos) << r.text;
    std::ifstream rc(second + "/.capi20rc");
    std::stringstream written;
    written << rc.rdbuf();
    EXPECT_EQ(written.str(), "REMOTE rcapi 127.0.0.1 " + port + "\n");
    EXPECT_EQ(korvane::testing::runCommand(in(second) + connections).text, "1\n");

    r = korvane::testing::runCommand(in(first) + "scripts/sim-demo stop </dev/null 2>&1");
    EXPECT_EQ(r.status, 0) << r.text;
    fs::remove_all(first);
    fs::remove_all(second);
    fs::remove_all(runtime);
}

}  // namespace
}  // namespace isdnsim::test
