// kvlinkd as two program starts would use it: the second hands its command line over and
// exits with 3; after a kill -9 of the first, the next start becomes first. And the links
// from outside: socat against remote control, monitor and mailslot.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <utility>

#include "tests/daemon/links/link_test_support.h"
#include "tests/support/child_end.h"
#include "tests/support/child_process.h"
#include "tests/support/run_command.h"

namespace korvane {
namespace {

using testing::ChildProcess;

const std::string kKvlinkd = KORVANE_BIN_DIR "/kvlinkd";

bool haveSocat() {
    return std::system("command -v socat >/dev/null 2>&1") == 0;
}

class KvlinkdTest : public ::testing::Test {
  protected:
    // Starts kvlinkd with its links in this test's runtime folder and no fixed ports.
    std::unique_ptr<ChildProcess> start(std::vector<std::string> args) {
        args.insert(args.begin(),
                    {kKvlinkd, "--listen-port", "0", "--dest-port", std::to_string(destPort),
                     "--tsp-client-class", "TestTSPClient", "--tsp-server-class", "TestTSPServer"});
        return std::make_unique<ChildProcess>(
            args, std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime.path().string()});
    }
    // The value of `key=` in a ready line.
    static std::string field(const std::string& line, const std::string& key) {
        const auto at = line.find(" " + key + "=");
        if (at == std::string::npos) {
            return {};
        }
        const auto begin = at + key.size() + 2;
        return line.substr(begin, line.find(' ', begin) - begin);
    }

    korvane::testing::TempFolder runtime;
    std::uint16_t destPort = korvane::testing::freeUdpPort();
};

TEST_F(KvlinkdTest, HelpDescribesTheHarness) {
    const auto out = korvane::testing::runCommand(kKvlinkd + " --help");
    EXPECT_EQ(out.status, 0);
    EXPECT_NE(out.text.find("Usage: kvlinkd"), std::string::npos);
    EXPECT_NE(out.text.find("kv2msg|LINESTATE|{Line=1;CallState=3;"), std::string::npos)
        << "the datagram formats";
    EXPECT_NE(out.text.find("\"korvane2\" (any case) and the program's switches"),
              std::string::npos);
}

TEST_F(KvlinkdTest, WrongArgumentsGiveExitCode2) {
    const std::pair<const char*, const char*> cases[] = {
        {"--no-such-option", "unknown option --no-such-option"},
        {"--listen-port 70000", "is no port number"},
        {"--timeout soon", "--timeout wants a whole number"},
        {"--ipc-name", "--ipc-name needs a value"},
    };
    for (const auto& [arguments, words] : cases) {
        const auto r = korvane::testing::runCommand(kKvlinkd + " " + arguments + " 2>&1");
        EXPECT_EQ(r.status, 2) << arguments << ": " << r.text;
        EXPECT_NE(r.text.find(words), std::string::npos) << arguments << ": " << r.text;
    }
}

// A remote-control port that is taken ends the start with a message, not "ready udp=0".
TEST_F(KvlinkdTest, ATakenRemoteControlPortIsAnError) {
    auto first = start({"--no-ipc", "--no-tsp", "--no-mailslot"});
    const auto ready = first->waitForLine("ready");
    ASSERT_TRUE(ready);
    const std::string port = field(*ready, "udp");
    ASSERT_NE(port, "0");
    const auto second = korvane::testing::runCommand(
        "env XDG_RUNTIME_DIR=" + runtime.path().string() + " " + kKvlinkd +
        " --no-ipc --no-tsp --no-mailslot --listen-port " + port + " </dev/null 2>&1");
    EXPECT_EQ(second.status, 1) << second.text;
    EXPECT_NE(second.text.find("cannot listen for remote control on UDP port " + port),
              std::string::npos)
        << second.text;
    EXPECT_NE(second.text.find("--listen-port"), std::string::npos) << second.text;
    EXPECT_EQ(second.text.find("ready udp"), std::string::npos) << second.text;
    first->writeLine("quit");
    EXPECT_EQ(::korvane::testing::endsWithin(*first, "the end of first"), 0);
}

// A TSP client window that another program holds (a telephone still ending) ends the start
// with a message, not "ready tsp=" with a provider that would then find no program.
TEST_F(KvlinkdTest, ATakenTspClientWindowIsAnError) {
    auto first = start({"--no-ipc", "--no-server", "--no-mailslot"});
    const auto ready = first->waitForLine("ready");
    ASSERT_TRUE(ready);
    ASSERT_EQ(field(*ready, "tsp"), "TestTSPClient") << *ready;
    // Ended by `timeout` should it run on with "ready".
    const auto second = korvane::testing::runCommand(
        "timeout 30 env XDG_RUNTIME_DIR=" + runtime.path().string() + " " + kKvlinkd +
        " --no-ipc --no-server --no-mailslot --tsp-client-class TestTSPClient </dev/null 2>&1");
    EXPECT_EQ(second.status, 1) << second.text;
    EXPECT_NE(second.text.find("the TSP client window \"TestTSPClient\""), std::string::npos)
        << second.text;
    EXPECT_NE(second.text.find("--tsp-client-class"), std::string::npos) << second.text;
    EXPECT_NE(second.text.rfind("ready", 0), 0U) << second.text;
    EXPECT_EQ(second.text.find("\nready"), std::string::npos) << second.text;
    first->writeLine("quit");
    EXPECT_EQ(::korvane::testing::endsWithin(*first, "the end of first"), 0);
}

// Bad input lines name the field that is wrong; the harness goes on.
TEST_F(KvlinkdTest, ABadLineStateNamesItsField) {
    auto harness = start({"--no-ipc", "--no-tsp", "--no-mailslot"});
    ASSERT_TRUE(harness->waitForLine("ready"));
    harness->writeLine("linestate 1|x");
    const auto log = harness->waitForLine("log linestate");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("STATE wants a whole number"), std::string::npos) << *log;
    EXPECT_NE(log->find("\"x\""), std::string::npos) << *log;
    harness->writeLine("linestate 2|3|Ring");
    EXPECT_TRUE(harness->waitForLine("sent kv2msg|LINESTATE|{Line=2;CallState=3;"));
    harness->writeLine("quit");
    EXPECT_EQ(::korvane::testing::endsWithin(*harness, "the end of harness"), 0);
}

TEST_F(KvlinkdTest, ASecondStartHandsOverAndEndsWith3) {
    auto first = start({"-m"});
    ASSERT_TRUE(first->started());
    const auto ready = first->waitForLine("ready");
    ASSERT_TRUE(ready) << "first instance did not come up";
    EXPECT_NE(ready->find("ipc="), std::string::npos);

    auto second = start({"-h", "-n0301234", "-CFA:123;456"});
    const auto handed = second->waitForLine("handed over");
    ASSERT_TRUE(handed);
    EXPECT_EQ(*handed, "handed over to the running instance, result 1");
    EXPECT_EQ(::korvane::testing::endsWithin(*second, "the end of second"), 3);

    const auto command = first->waitForLine("command ipc");
    ASSERT_TRUE(command);
    EXPECT_EQ(*command, "command ipc N=0301234 CFA=123,456 H splash");

    first->writeLine("quit");
    EXPECT_EQ(::korvane::testing::endsWithin(*first, "the end of first"), 0);
}

TEST_F(KvlinkdTest, AfterAKillTheNextStartBecomesFirst) {
    auto first = start({});
    ASSERT_TRUE(first->waitForLine("ready"));
    first->signal(SIGKILL);
    EXPECT_EQ(::korvane::testing::endsWithin(*first, "the end of first"), -1);

    auto next = start({});
    const auto ready = next->waitForLine("ready");
    ASSERT_TRUE(ready) << "the next start did not become first";
    auto third = start({"-x"});
    EXPECT_TRUE(third->waitForLine("handed over"));
    EXPECT_EQ(::korvane::testing::endsWithin(*third, "the end of third"), 3);
    EXPECT_TRUE(next->waitForLine("command ipc X"));
    next->signal(SIGTERM);
    EXPECT_EQ(::korvane::testing::endsWithin(*next, "the end of next"), 0);
}

TEST_F(KvlinkdTest, SocatDrivesTheRemoteControl) {
    if (!haveSocat()) {
        GTEST_SKIP() << "socat is not installed (scripts/install-deps installs it)";
    }
    auto harness = start({"--no-ipc"});
    const auto ready = harness->waitForLine("ready");
    ASSERT_TRUE(ready);
    const std::string port = field(*ready, "udp");
    ASSERT_FALSE(port.empty()) << *ready;
    const auto reply = korvane::testing::runCommand(
        "printf '#A#ACKREQ#Z#korvane2 -h' | socat -t1 - UDP:127.0.0.1:" + port);
    EXPECT_EQ(reply.text, std::string("#A#ACK#Z#korvane2 -h\0", 21));
    EXPECT_TRUE(harness->waitForLine("command remote H"));
    harness->writeLine("quit");
    EXPECT_EQ(::korvane::testing::endsWithin(*harness, "the end of harness"), 0);
}

TEST_F(KvlinkdTest, SocatReceivesTheLineState) {
    if (!haveSocat()) {
        GTEST_SKIP() << "socat is not installed (scripts/install-deps installs it)";
    }
    ChildProcess socat(
        {"/bin/sh", "-c", "exec socat -T60 -u UDP-RECV:" + std::to_string(destPort) + " -"}, {});
    auto harness = start({"--no-ipc", "--no-server"});
    ASSERT_TRUE(harness->waitForLine("ready"));
    // socat binds some moment after its start (late on a loaded machine): line states that
    // differ go out until one has arrived.
    std::optional<std::string> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int round = 0; !got && std::chrono::steady_clock::now() < deadline; ++round) {
        harness->writeLine("linestate 1|" + std::to_string(1 + round % 29) +
                           "|Verbunden|Erika|0301234|B\xc3\xbcro|123");
        if (auto text = socat.readText(100); !text.empty()) {
            got = text;
        }
    }
    ASSERT_TRUE(got) << "socat received no line state";
    EXPECT_EQ(got->find("kv2msg|LINESTATE|{Line=1;CallState="), 0u) << *got;
    EXPECT_NE(got->find(";CallStateAsString=Verbunden;CallIdName=Erika;CallIdNumber=0301234;"
                        "MSNName=B\xfcro;MSNNumber=123}"),
              std::string::npos)
        << *got;
    harness->writeLine("quit");
    EXPECT_EQ(::korvane::testing::endsWithin(*harness, "the end of harness"), 0);
}

TEST_F(KvlinkdTest, AMailslotRecordFromSocatReachesTheHarness) {
    if (!haveSocat()) {
        GTEST_SKIP() << "socat is not installed (scripts/install-deps installs it)";
    }
    auto harness = start({"--no-ipc", "--no-server", "--no-broadcast"});
    ASSERT_TRUE(harness->waitForLine("ready"));
    const auto slot = runtime.path() / "korvane" / "mailslot" / "Korvane" / "TspMailslot_144";
    const auto sent = korvane::testing::runCommand(
        "printf '\\003\\000\\000' | socat -u - UNIX-SENDTO:'" + slot.string() +
        "' && printf '\\002\\000\\007\\000%s\\000' 0301234 | socat -u - UNIX-SENDTO:'" +
        slot.string() + "'");
    ASSERT_EQ(sent.status, 0);
    EXPECT_EQ(harness->waitForLine("mailslot"),
              "mailslot a mailslot message of 3 bytes is shorter than the 4 bytes of its "
              "header; it is ignored");
    EXPECT_EQ(harness->waitForLine("mailslot"), "mailslot command=2 param=7 text=0301234");
    harness->writeLine("quit");
    EXPECT_EQ(::korvane::testing::endsWithin(*harness, "the end of harness"), 0);
}

}  // namespace
}  // namespace korvane
