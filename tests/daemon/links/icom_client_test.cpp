// TiComClient: tags only at the start of a datagram, acknowledgements, ageing at 6 s and
// 30 s on a manual clock, keep-alive, the reset report and the 4000-byte cut.

#include "daemon/links/icom_client.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/daemon/links/link_test_support.h"

namespace korvane {
namespace {

using testing::pumpUntil;
using testing::UdpPeer;

// Each row gives a raw datagram and the tag and payload expected from it. The tag is what stands
// between a leading #A# and the following #Z#. The payload is the rest, ending at the first zero
// byte and at 4000 bytes at the latest. Without a complete tag at the very start, the whole text
// is payload and the tag is empty.
TEST(SplitDatagramTest, Cases) {
    struct Case {
        std::string datagram;
        const char* tag;
        std::string payload;
    };
    // Rows holding a zero byte give their length, because a plain literal would end at that byte.
    // The first has 3 + 6 + 3 + 3 + 1 = 16 bytes, and the zero is not part of the expected
    // payload.
    const Case cases[] = {
        {std::string("#A#ACKREQ#Z#abc\0", 16), "ACKREQ", "abc"},
        {"#A#ACK#Z#abc", "ACK", "abc"},
        {"#A##Z#abc", "", "abc"},
        {"x#A#ACK#Z#abc", "", "x#A#ACK#Z#abc"},  // a tag counts only at the start
        {"korvane2 -p#A#ACK#Z#", "", "korvane2 -p#A#ACK#Z#"},
        {"#A#ACK no end", "", "#A#ACK no end"},
        {std::string("abc\0def", 7), "", "abc"},
        {"#", "", "#"},
        {std::string(5000, 'x'), "", std::string(4000, 'x')},
    };
    for (const auto& c : cases) {
        const auto split = splitDatagram(reinterpret_cast<const std::uint8_t*>(c.datagram.data()),
                                         c.datagram.size());
        // Only the first 40 bytes are printed, so a failure in the 5000-byte row stays readable.
        EXPECT_EQ(split.tag, c.tag) << c.datagram.substr(0, 40);
        EXPECT_EQ(split.payload, c.payload) << c.datagram.substr(0, 40);
    }
}

class IcomClientTest : public ::testing::Test {
  protected:
    // The client is built from the loop and the clock, so both must be declared above it. The two
    // callbacks only record, and the tests compare the recorded lists.
    IcomClientTest() : client(loop, clock) {
        client.OnLog = [this](const std::string& text) { logs.push_back(text); };
        client.OnData = [this](const std::string& payload, const std::string&, const std::string&) {
            payloads.push_back(payload);
        };
    }

    // Starts sending to `peer` and listening on a port of the system's choice.
    void startBoth(const UdpPeer& peer) {
        client.Start(TiComClient::kModeBoth, "127.0.0.1", "0", std::to_string(peer.port()));
    }
    std::uint16_t listenPort() const { return client.Udp()->UdpSocket().LocalPort(); }
    // Hands a datagram straight to the client as if the socket had received it from this user.
    // Nothing crosses a thread, so the effect can be checked without pumping the loop.
    void feed(const std::string& datagram) {
        client.DataReceived(reinterpret_cast<const std::uint8_t*>(datagram.data()),
                            static_cast<int>(datagram.size()), "127.0.0.1", "1",
                            {platform::DatagramSender::Origin::SameUser, 0});
    }
    std::vector<std::uint8_t> states() const {
        std::vector<std::uint8_t> result;
        for (const auto& message : client.Pending()) {
            result.push_back(message.State);
        }
        return result;
    }

    // Time moves only when a test moves it. The start value shows up again as SentTick 1000 and as
    // 000003e8, its hexadecimal form, in the keep-alive text.
    ManualClock clock{1000};
    platform::MessageLoop loop;
    TiComClient client;
    std::vector<std::string> logs;
    std::vector<std::string> payloads;
};

// The reply repeats the payload behind an ACK tag and ends with a zero byte: 3 + 3 + 3 + 3 + 1 =
// 13 bytes. OnData still gets the bare payload.
TEST_F(IcomClientTest, AnAckRequestIsAnsweredToItsSender) {
    client.Start(TiComClient::kModeListen, "", "0", "");
    UdpPeer caller;
    caller.sendTo(listenPort(), std::string("#A#ACKREQ#Z#abc\0", 16));
    bool got = false;
    std::string reply;
    // The reply is made while the loop is being pumped, so receive must not block here. A timeout
    // of 0 only looks whether the reply has come.
    ASSERT_TRUE(pumpUntil(loop, [&] {
        reply = caller.receive(got, 0);
        return got;
    }));
    EXPECT_EQ(reply, std::string("#A#ACK#Z#abc\0", 13));
    EXPECT_EQ(payloads, std::vector<std::string>{"abc"});
    EXPECT_EQ(logs, std::vector<std::string>{"    -> Replying #A#ACK#Z#abc"});
    // Listening only: the reply set no destination.
    EXPECT_FALSE(client.Udp()->UdpSocket().DestinationAddressSet());
}

TEST_F(IcomClientTest, ADatagramIsReadUpTo4000Bytes) {
    client.Start(TiComClient::kModeListen, "", "0", "");
    UdpPeer caller;
    caller.sendTo(listenPort(), std::string(5000, 'x'));
    ASSERT_TRUE(pumpUntil(loop, [&] { return !payloads.empty(); }));
    EXPECT_EQ(payloads[0], std::string(4000, 'x'));
}

// Both messages are kept as pending: state 0 expects no answer, state 1 waits for an
// acknowledgement. The tag is added on the wire only, and Text stays "abc", which is what an
// incoming ACK is compared with.
TEST_F(IcomClientTest, MessagesGoOutWithOrWithoutTheRequestTag) {
    UdpPeer monitor;
    startBoth(monitor);
    client.SendMessage("plain", false);
    client.SendMessage("abc", true);
    bool got = false;
    EXPECT_EQ(monitor.receive(got), std::string("plain\0", 6));
    EXPECT_EQ(monitor.receive(got), std::string("#A#ACKREQ#Z#abc\0", 16));
    EXPECT_EQ(states(), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(client.Pending()[1].SentTick, 1000u);
    EXPECT_EQ(client.Pending()[1].Text, "abc");
}

// An ACK carries no number, only the text. With two equal messages waiting, each ACK moves the
// first one still in state 1 to state 2, so the states go from {1, 1} to {2, 1} to {2, 2}. An ACK
// with an unknown text changes nothing.
TEST_F(IcomClientTest, AnAckMarksTheFirstWaitingMessage) {
    UdpPeer monitor;
    startBoth(monitor);
    client.SendMessage("abc", true);
    client.SendMessage("abc", true);
    feed("#A#ACK#Z#abc");
    EXPECT_EQ(states(), (std::vector<std::uint8_t>{2, 1}));
    EXPECT_EQ(logs.back(), "    -> It's an ACK!");
    feed("#A#ACK#Z#abc");
    EXPECT_EQ(states(), (std::vector<std::uint8_t>{2, 2}));
    feed("#A#ACK#Z#other");
    EXPECT_EQ(states(), (std::vector<std::uint8_t>{2, 2}));
}

TEST_F(IcomClientTest, AgeingTimesOutAfter6AndDropsAfter30Seconds) {
    UdpPeer monitor;
    startBoth(monitor);
    client.SendMessage("wait", true);
    client.SendMessage("plain", false);
    struct Step {
        Millis at;  // since sending
        std::vector<std::uint8_t> states;
        bool trouble;
    };
    // The rows sit on both sides of each limit. A waiting message turns to state 4 at 6000 ms and
    // raises Trouble. Both messages are still listed at 30999 ms and gone at 31000 ms, and Trouble
    // falls with them. The plain message never times out.
    const Step steps[] = {
        {5999, {1, 0}, false},
        {6000, {4, 0}, true},
        {30999, {4, 0}, true},
        {31000, {}, false},
    };
    // All steps age the same client, so the rows must stay in rising order of time.
    for (const auto& step : steps) {
        clock.set(1000 + step.at);
        client.AgePending();
        EXPECT_EQ(states(), step.states) << step.at;
        EXPECT_EQ(client.Trouble(), step.trouble) << step.at;
    }
}

TEST_F(IcomClientTest, StateCountsOfTheLastAgeing) {
    UdpPeer monitor;
    startBoth(monitor);
    client.SendMessage("a", true);
    client.SendMessage("b", true);
    client.SendMessage("c", false);
    feed("#A#ACK#Z#b");
    clock.advance(7000);
    client.AgePending();
    // The index is the state: "c" is plain (0), "b" was acknowledged (2) and "a" timed out (4)
    // because 7000 ms is past the limit of 6000.
    const std::array<std::uint32_t, 6> want = {1, 0, 1, 0, 1, 0};
    EXPECT_EQ(client.StateCounts(), want);
}

// A reset report does not say which message it belongs to, so the newest one gets state 3. Only
// the text with both the UdpRecvFrom prefix and the reset wording counts. The two near misses
// leave the states as they were.
TEST_F(IcomClientTest, AResetMarksTheNewestMessage) {
    UdpPeer monitor;
    startBoth(monitor);
    client.SendMessage("one", false);
    client.SendMessage("two", false);
    client.ErrorReceived("UdpRecvFrom:Connection reset by peer");
    EXPECT_EQ(states(), (std::vector<std::uint8_t>{0, 3}));
    EXPECT_EQ(logs.back(), "UdpRecvFrom:Connection reset by peer");
    client.ErrorReceived("Connection reset by peer");
    client.ErrorReceived("UdpRecvFrom:Network is unreachable");
    EXPECT_EQ(states(), (std::vector<std::uint8_t>{0, 3}));
    client.AgePending();
    EXPECT_TRUE(client.Trouble());
}

// With keep-alive on, one ageing run puts a message into the empty list. Its text is the tick as
// eight hexadecimal digits, a dash and a random number in the same form.
TEST_F(IcomClientTest, KeepAliveSendsATickAndRandomNumberWithAckRequest) {
    UdpPeer monitor;
    startBoth(monitor);
    client.SetKeepAlive(true);
    client.AgePending();
    ASSERT_EQ(client.Pending().size(), 1u);
    const auto& message = client.Pending()[0];
    EXPECT_EQ(message.State, TBroadcastMessage::kWaiting);
    EXPECT_TRUE(std::regex_match(message.Text, std::regex("000003e8-[0-9a-f]{8}"))) << message.Text;
    // The first nine characters are "000003e8-", so the random number starts at index 9.
    EXPECT_LT(std::stoul(message.Text.substr(9), nullptr, 16), 2000000u);
    bool got = false;
    EXPECT_EQ(monitor.receive(got), "#A#ACKREQ#Z#" + message.Text + std::string(1, '\0'));
}

TEST_F(IcomClientTest, ListeningOnlySendsNothing) {
    client.Start(TiComClient::kModeListen, "", "0", "");
    EXPECT_EQ(client.Mode(), TiComClient::kModeListen);
    client.SendMessage("abc", true);
    EXPECT_TRUE(client.Pending().empty());
}

TEST_F(IcomClientTest, NothingHappensBeforeStart) {
    client.SendMessage("abc", false);
    client.AgePending();
    EXPECT_FALSE(client.Started());
    EXPECT_TRUE(client.Pending().empty());
}

TEST_F(IcomClientTest, AnInvalidDestinationLeavesTheClientStopped) {
    // Names under .invalid are reserved and do not resolve, so the start fails on any machine. The
    // exception must leave no half-built socket thread behind, hence the null check on Udp().
    EXPECT_THROW(client.Start(TiComClient::kModeSend, "no-such-host.invalid", "", "51116"),
                 EiComError);
    EXPECT_FALSE(client.Started());
    EXPECT_EQ(client.Udp(), nullptr);
}

TEST_F(IcomClientTest, TheAgerRunsEveryTwoSecondsOfTheClock) {
    UdpPeer monitor;
    startBoth(monitor);
    client.SendMessage("wait", true);
    // The ager waits on the manual clock: moving it past 6 s lets it age on the loop.
    ASSERT_TRUE(pumpUntil(loop, [&] { return clock.waiters() > 0; }));
    clock.advance(6000);
    ASSERT_TRUE(pumpUntil(loop, [&] { return client.Trouble(); }));
    EXPECT_EQ(states(), std::vector<std::uint8_t>{4});
}

}  // namespace
}  // namespace korvane
