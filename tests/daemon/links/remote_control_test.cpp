// Remote control and state transmitter: which texts are commands, the trace line, parse
// errors caught at the boundary, the modes, line states sent once per change, a listen port
// that another user holds (said, with who holds it) or wants to share (never), and the
// outside checks with socat.

#include <gtest/gtest.h>

#include <future>

#include "daemon/command_line.h"
#include "daemon/links/remote_transmitter.h"
#include "foundation/trace.h"
#include "tests/daemon/links/link_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/other_user.h"
#include "tests/support/run_command.h"
#include "tests/support/udp_port_of_another_user.h"

namespace korvane {
namespace {

using testing::pumpUntil;
using testing::UdpPeer;

// A datagram as the wire carries it: the text and one zero byte.
std::string zeroEnded(const std::string& text) {
    return text + '\0';
}

TEST(ParseRemoteCommandTest, OnlyTextsThatBeginWithTheStemAreCommands) {
    struct Case {
        const char* text;
        bool command;
    };
    const Case cases[] = {
        {"korvane2 -h", true},   {"KORVANE2 -A", true}, {"Korvane2", false},
        {"korvane2", false},     {"korvane -h", false}, {" korvane2 -h", false},
        {"xkorvane2 -h", false}, {"korvane2x", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseRemoteCommand(c.text).has_value(), c.command) << c.text;
    }
    EXPECT_EQ(ParseRemoteCommand("KORVANE2 -A")->SwitchA, 1);
    EXPECT_EQ(ParseRemoteCommand("korvane2x")->SwitchH, 0);
}

class RemoteControlTest : public ::testing::Test {
  protected:
    RemoteControlTest() : remote(loop) {
        remote.OnCommand = [this](const TDaemonCommandOptions& command) {
            commands.push_back(command);
        };
        remote.OnLog = [this](const std::string& text) { logs.push_back(text); };
        // The trace goes to this test's own folder.
        ::setenv("XDG_DATA_HOME", traceFolder.path().c_str(), 1);
        StartDebug();
        SetDebugHook([this](const std::string& text) { traces.push_back(text); });
        remote.DestIP = "127.0.0.1";
        remote.ListenPort = 0;  // the system chooses
    }
    ~RemoteControlTest() override {
        ClearDebugHook();
        StopDebug();
        ::unsetenv("XDG_DATA_HOME");
    }

    std::uint16_t listenPort() const { return remote.Client()->Udp()->UdpSocket().LocalPort(); }

    testing::TempFolder traceFolder;
    platform::MessageLoop loop;
    TISDNDaemonRemoteControlAndTransmitter remote;
    std::vector<TDaemonCommandOptions> commands;
    std::vector<std::string> logs;
    std::vector<std::string> traces;
};

TEST_F(RemoteControlTest, ACommandIsTracedAndHandedOn) {
    remote.DataReceived("korvane2 -h", "127.0.0.1", "4000");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].SwitchH, 1);
    EXPECT_NE(std::find(traces.begin(), traces.end(), "RC: incoming cmd=korvane2 -h"),
              traces.end());
}

TEST_F(RemoteControlTest, OtherTextsAreDroppedWithoutTrace) {
    remote.DataReceived("korvane2", "127.0.0.1", "4000");
    remote.DataReceived("hello -h", "127.0.0.1", "4000");
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(traces.empty());
    EXPECT_TRUE(logs.empty());
}

TEST_F(RemoteControlTest, AMalformedCommandIsLoggedAndTheListenerGoesOn) {
    remote.Restart(true, false, false);
    UdpPeer caller;
    caller.sendTo(listenPort(), std::string("korvane2 -CFBx\0", 15));
    ASSERT_TRUE(pumpUntil(loop, [&] { return !logs.empty(); }));
    EXPECT_NE(logs[0].find("not understood"), std::string::npos) << logs[0];
    EXPECT_NE(logs[0].find("korvane2 -CFBx"), std::string::npos) << logs[0];
    EXPECT_TRUE(commands.empty());
    caller.sendTo(listenPort(), std::string("korvane2 -x\0", 12));
    ASSERT_TRUE(pumpUntil(loop, [&] { return !commands.empty(); }));
    EXPECT_EQ(commands[0].SwitchX, 1);
}

// Only allowed peers drive the telephone. Another host (127.0.0.2, another address of the
// loopback network, stands for one) is neither obeyed nor acknowledged, so that the listener
// reflects nothing to a forged sender; its datagrams are counted in the trace. The loopback
// address is allowed, and so is every peer that Remote\AllowedPeers names.
TEST_F(RemoteControlTest, OnlyAllowedPeersAreObeyedAndAcknowledged) {
    struct Case {
        const char* allowedPeers;
        bool otherHostObeyed;
    };
    const Case cases[] = {
        {"", false},
        {"10.0.0.7; 192.168.1.0/24", false},
        {"127.0.0.2", true},
        {"10.0.0.7, 127.0.0.0/30", true},
        {"not an address; 127.0.0.2/33", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowedPeers);
        commands.clear();
        traces.clear();
        remote.AllowedPeers = c.allowedPeers;
        remote.Restart(true, false, false);
        UdpPeer otherHost("127.0.0.2");
        UdpPeer local;
        otherHost.sendTo(listenPort(), zeroEnded("#A#ACKREQ#Z#korvane2 -CFA:5551;0900666"));
        local.sendTo(listenPort(), zeroEnded("#A#ACKREQ#Z#korvane2 -x"));
        ASSERT_TRUE(
            pumpUntil(loop, [&] { return commands.size() == (c.otherHostObeyed ? 2u : 1u); }));
        // Datagrams arrive in the order sent: the other host's was handled first.
        EXPECT_EQ(commands.back().SwitchX, 1);
        bool got = false;
        EXPECT_EQ(local.receive(got), zeroEnded("#A#ACK#Z#korvane2 -x"));
        const std::string otherAnswer = otherHost.receive(got, 0);
        if (c.otherHostObeyed) {
            EXPECT_EQ(commands.front().SwitchX, 0);
            EXPECT_EQ(otherAnswer, zeroEnded("#A#ACK#Z#korvane2 -CFA:5551;0900666"));
            EXPECT_EQ(remote.Client()->DroppedCount(), 0u);
        } else {
            EXPECT_FALSE(got) << "answered a peer that is not allowed: " << otherAnswer;
            EXPECT_EQ(remote.Client()->DroppedCount(), 1u);
            const bool traced = std::any_of(traces.begin(), traces.end(), [](const std::string& t) {
                return t.starts_with("RC: datagram from 127.0.0.2:") &&
                       t.find("dropped, not an allowed peer (1 dropped so far)") !=
                           std::string::npos;
            });
            EXPECT_TRUE(traced);
        }
    }
    // The entries that are neither address nor network are named in the log.
    EXPECT_NE(std::find_if(logs.begin(), logs.end(),
                           [](const std::string& t) {
                               return t.find("\"not an address\"") != std::string::npos;
                           }),
              logs.end());
}

// Another account of this machine may not drive the owner's telephone: its datagrams come
// from the loopback address like the owner's own, but from a socket the kernel lists as that
// account's, whether an IPv4 socket or an IPv6 one that sends to ::ffff:127.0.0.1. Each is
// neither obeyed nor answered, and counted in the trace. The same command from this user's
// socket is obeyed and acknowledged. socat sends, as the other user through setpriv.
TEST_F(RemoteControlTest, AnotherUsersSocketOnThisMachineIsNeitherObeyedNorAnswered) {
    const std::string socatPath = testing::detail::programPath("socat");
    if (socatPath.empty()) {
        GTEST_SKIP() << "socat is not installed (scripts/install-deps installs it)";
    }
    std::string why;
    const std::optional<testing::OtherUser> other = testing::otherUser(why);
    if (!other) {
        GTEST_SKIP() << "no second user to send from: " << why;
    }
    remote.Restart(true, false, false);
    const std::string port = std::to_string(listenPort());
    struct Case {
        const char* name;
        std::string address;
    };
    std::vector<Case> cases = {{"IPv4", "UDP:127.0.0.1:" + port}};
    if (testing::runCommand("socat -u /dev/null UDP6-SENDTO:[::1]:" + port + " 2>&1").status == 0) {
        cases.push_back({"IPv6 to the mapped address", "UDP6:[::ffff:127.0.0.1]:" + port});
    }
    for (const Case& c : cases) {
        for (const bool foreign : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (foreign ? ", another user" : ", this user"));
            commands.clear();
            traces.clear();
            const std::uint64_t droppedBefore = remote.Client()->DroppedCount();
            std::vector<std::string> sender = foreign ? other->prefix : std::vector<std::string>{};
            // -t30: the socket stays open, waiting for the answer, until the test ends it.
            for (const std::string& word :
                 {socatPath, std::string("-t30"), std::string("-"), c.address}) {
                sender.push_back(word);
            }
            testing::ChildProcess socat(sender, {});
            ASSERT_TRUE(socat.started());
            socat.writeLine("#A#ACKREQ#Z#korvane2 -h");
            socat.closeInput();
            if (foreign) {
                ASSERT_TRUE(pumpUntil(
                    loop, [&] { return remote.Client()->DroppedCount() == droppedBefore + 1; }));
                EXPECT_TRUE(commands.empty());
                const std::string expected = "dropped, sent by another user's socket (user id " +
                                             std::to_string(other->uid) + ")";
                EXPECT_TRUE(std::any_of(traces.begin(), traces.end(), [&](const std::string& t) {
                    return t.starts_with("RC: datagram from 127.0.0.1:") &&
                           t.find(expected) != std::string::npos;
                })) << (traces.empty() ? "no trace" : traces.back());
                EXPECT_EQ(socat.readText(200), "") << "answered another user's socket";
            } else {
                ASSERT_TRUE(pumpUntil(loop, [&] { return !commands.empty(); }));
                EXPECT_EQ(commands[0].SwitchH, 1);
                EXPECT_EQ(remote.Client()->DroppedCount(), droppedBefore);
                EXPECT_EQ(socat.readLine(), "#A#ACK#Z#korvane2 -h");
            }
        }
    }
}

// Another user's program holds the listen port: the remote control cannot listen, and says
// why in the user's language, naming the port and whose it is; while it listens, nothing
// else is wrong.
TEST_F(RemoteControlTest, AListenPortAnotherUserHoldsIsAFailureThatNamesTheHolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's socket needs root";
    }
    const uid_t uid = testing::detail::unusedUserId();
    const testing::UdpPortOfAnotherUser holder(uid);
    ASSERT_TRUE(holder.holds());
    remote.ListenPort = holder.port();
    remote.Restart(true, false, false);
    const auto failure = remote.ListenFailure();
    ASSERT_TRUE(failure.has_value()) << "the port is another user's";
    EXPECT_EQ(failure->Port, holder.port());
    EXPECT_EQ(failure->Error, EADDRINUSE);
    EXPECT_EQ(failure->Owners, std::vector<uid_t>{uid});
    const std::string port = std::to_string(holder.port());
    const std::string id = std::to_string(uid);
    struct Case {
        bool english;
        std::string says;
        std::string todo;
    };
    const Case cases[] = {
        {false,
         "Die Fernsteuerung kann den UDP-Port " + port +
             " nicht \xF6"
             "ffnen: ein Programm der Benutzer-ID " +
             id + " belegt ihn.",
         "Optionen, Externe Verbindungen, Netzwerk"},
        {true,
         "The remote control cannot open UDP port " + port + ": a program of user id " + id +
             " holds it.",
         "Options, External connections, Network"},
    };
    for (const Case& c : cases) {
        const std::string text = RemotePortFailureText(c.english, *failure);
        EXPECT_TRUE(text.starts_with(c.says)) << text;
        EXPECT_NE(text.find(c.todo), std::string::npos) << text;
    }
    remote.ListenPort = 0;
    remote.Restart(true, false, false);
    EXPECT_FALSE(remote.ListenFailure().has_value());
    remote.Restart(false, true, false);
    EXPECT_FALSE(remote.ListenFailure().has_value()) << "no server, no listen port";
}

// The listen port is never shared: another user's program cannot bind it beside the
// telephone, on any address, whether it asks to share it or not, so that no datagram meant
// for the telephone can reach it.
TEST_F(RemoteControlTest, AnotherUserCannotShareTheListenPort) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's socket needs root";
    }
    remote.Restart(true, false, false);
    const std::uint16_t port = listenPort();
    ASSERT_NE(port, 0);
    const uid_t uid = testing::detail::unusedUserId();
    for (const char* address : {"0.0.0.0", "127.0.0.1"}) {
        for (const testing::PortSharing sharing :
             {testing::PortSharing{false, false}, testing::PortSharing{true, false},
              testing::PortSharing{false, true}, testing::PortSharing{true, true}}) {
            SCOPED_TRACE(std::string(address) + (sharing.reuseAddress ? " SO_REUSEADDR" : "") +
                         (sharing.reusePort ? " SO_REUSEPORT" : ""));
            EXPECT_EQ(testing::bindAsAnotherUser(uid, port, address, sharing), EADDRINUSE);
        }
    }
}

// The monitor peer (DestIP) may drive the telephone, as it always could.
TEST_F(RemoteControlTest, TheMonitorPeerIsAllowed) {
    remote.DestIP = "127.0.0.3";
    remote.Restart(true, false, false);
    UdpPeer monitor("127.0.0.3");
    monitor.sendTo(listenPort(), zeroEnded("korvane2 -h"));
    ASSERT_TRUE(pumpUntil(loop, [&] { return !commands.empty(); }));
    EXPECT_EQ(commands[0].SwitchH, 1);
}

TEST_F(RemoteControlTest, RestartPicksTheModeFromTheSwitches) {
    EXPECT_FALSE(remote.IsActive());
    remote.Restart(true, false, true);
    EXPECT_EQ(remote.Client()->Mode(), TiComClient::kModeListen);
    EXPECT_FALSE(remote.Client()->KeepAlive());
    remote.Restart(false, true, true);
    EXPECT_EQ(remote.Client()->Mode(), TiComClient::kModeSend);
    EXPECT_FALSE(remote.Client()->KeepAlive());
    remote.Restart(true, true, true);
    EXPECT_EQ(remote.Client()->Mode(), TiComClient::kModeBoth);
    EXPECT_TRUE(remote.Client()->KeepAlive());
    EXPECT_TRUE(remote.EnableServer());
    EXPECT_TRUE(remote.EnableBroadcast());
    remote.Restart(false, false, false);
    EXPECT_FALSE(remote.IsActive());
}

TEST_F(RemoteControlTest, ServerOnlySendsNoLineStates) {
    remote.Restart(true, false, false);
    TLineStatusRecord record;
    record.Line = 1;
    remote.SendLineState(record);
    EXPECT_TRUE(remote.Client()->Pending().empty());
}

TEST_F(RemoteControlTest, EqualLineStatesAreSentOnce) {
    UdpPeer monitor;
    remote.DestPort = monitor.port();
    remote.Restart(false, true, false);
    TLineStatusRecord record;
    record.Line = 1;
    record.CallState = 2;
    record.CallStateText = "Eingehender Anruf";
    record.PartyNumber = "0301234";
    remote.SendLineState(record);
    remote.SendLineState(record);
    record.CallState = 5;
    remote.SendLineState(record);
    bool got = false;
    const std::string first = monitor.receive(got);
    EXPECT_EQ(first,
              "kv2msg|LINESTATE|{Line=1;CallState=2;CallStateAsString=Eingehender Anr;"
              "CallIdName=;CallIdNumber=0301234;MSNName=;MSNNumber=}" +
                  std::string(1, '\0'));
    EXPECT_NE(monitor.receive(got).find("CallState=5;"), std::string::npos);
    monitor.receive(got, 200);
    EXPECT_FALSE(got) << "an equal line state went out twice";
    EXPECT_EQ(remote.LastSent().substr(0, 24), "kv2msg|LINESTATE|{Line=1");
}

TEST_F(RemoteControlTest, NothingIsSentWhileTheDaemonIsInactive) {
    UdpPeer monitor;
    remote.DestPort = monitor.port();
    remote.Restart(false, true, false);
    remote.IsDaemonActive = [] { return false; };
    remote.SendValue("KEY", "v");
    EXPECT_TRUE(remote.LastSent().empty());
    remote.IsDaemonActive = [] { return true; };
    remote.SendValue("KEY", "v");
    EXPECT_EQ(remote.LastSent(), "kv2msg|KEY|{v}");
}

TEST_F(RemoteControlTest, SocatGetsTheAcknowledgementAndTheCommandArrives) {
    if (std::system("command -v socat >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "socat is not installed (scripts/install-deps installs it)";
    }
    remote.Restart(true, false, false);
    const std::string command = "printf '#A#ACKREQ#Z#korvane2 -h' | socat -t1 - UDP:127.0.0.1:" +
                                std::to_string(listenPort());
    auto socat = std::async(std::launch::async, [&] { return testing::runCommand(command); });
    ASSERT_TRUE(pumpUntil(loop, [&] {
        return socat.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    const auto output = socat.get();
    EXPECT_EQ(output.text, std::string("#A#ACK#Z#korvane2 -h\0", 21));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].SwitchH, 1);
}

TEST_F(RemoteControlTest, SocatReceivesTheLineState) {
    if (std::system("command -v socat >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "socat is not installed (scripts/install-deps installs it)";
    }
    const auto port = testing::freeUdpPort();
    remote.DestPort = port;
    remote.Restart(false, true, false);
    auto socat = std::async(std::launch::async, [&] {
        return testing::runCommand("socat -T2 -u UDP-RECV:" + std::to_string(port) + " -");
    });
    // socat binds at some moment after its start: send changing states until it has gone.
    TLineStatusRecord record;
    record.Line = 1;
    record.CallStateText = "Verbunden";
    for (int state = 1;
         socat.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready && state < 12;
         ++state) {
        record.CallState = state;
        remote.SendLineState(record);
    }
    const auto output = socat.get();
    EXPECT_NE(output.text.find("kv2msg|LINESTATE|{Line=1;CallState="), std::string::npos)
        << output.text;
    EXPECT_NE(output.text.find(";CallStateAsString=Verbunden;CallIdName=;"), std::string::npos);
}

}  // namespace
}  // namespace korvane
