// Another program drives the telephone over UDP: a command line sent with socat places a
// call, and a line-state monitor hears every change of the line as a LINESTATE message.
#include <gtest/gtest.h>

#include "daemon/links/remote_transmitter.h"
#include "tests/daemon/daemon_call_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/other_user.h"
#include "tests/support/run_command.h"

namespace korvane::test {
namespace {

TEST_F(DaemonCallTest, ARemoteCommandPlacesACallAndTheMonitorHearsEachChange) {
    const std::string socatPath = testing::detail::programPath("socat");
    if (socatPath.empty()) {
        GTEST_SKIP() << "socat is not installed (scripts/install-deps installs it)";
    }
    start();
    testing::UdpPeer monitor;
    std::uint16_t listen = 0;
    {
        testing::UdpPeer probe;  // a port free a moment ago
        listen = probe.port();
    }
    auto& remote = daemon->RemoteControl();
    remote.DestIP = "127.0.0.1";
    remote.DestPort = monitor.port();
    remote.ListenPort = listen;
    remote.Restart(true, true, false);

    // The telephone takes a datagram of this machine only while the sender's socket is still
    // open (it looks the socket's owner up). socat waits for an answer until the test has
    // ended and keeps its socket so; with -u it would close it at once after sending.
    testing::ChildProcess socat(
        {socatPath, "-t30", "-", "UDP-SENDTO:127.0.0.1:" + std::to_string(listen)}, {});
    ASSERT_TRUE(socat.started());
    socat.write("korvane2 -N100");
    socat.closeInput();
    std::vector<std::string> heard;
    const auto collect = [&] {
        bool got = true;
        while (got) {
            const std::string message = monitor.receive(got, 0);
            if (got) {
                heard.push_back(message);
            }
        }
    };
    ASSERT_TRUE(pumpUntil(
        loop,
        [&] {
            collect();
            const std::uint32_t line = busyLine();
            return line != 0 && daemon->Engine().GetLineState(line) == kLineConnected;
        },
        10000));
    const std::uint32_t line = busyLine();
    EXPECT_TRUE(simCallWith("remote=100 "));
    pumpUntil(
        loop,
        [&] {
            collect();
            return false;
        },
        300);
    const std::string prefix = "kv2msg|LINESTATE|{Line=" + std::to_string(line) + ";CallState=";
    bool setup = false;
    bool connected = false;
    for (const auto& message : heard) {
        setup = setup || message.rfind(prefix + "2;", 0) == 0;
        connected = connected || message.rfind(prefix + "3;", 0) == 0;
    }
    EXPECT_TRUE(setup && connected)
        << (heard.empty() ? std::string("nothing heard") : heard.back());
    EXPECT_NE(heard.back().find("CallIdNumber=100"), std::string::npos) << heard.back();
}

}  // namespace
}  // namespace korvane::test
