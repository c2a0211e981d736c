// TiComUdp and TiComUdpSocket on loopback: datagrams delivered on the main thread, texts
// sent with their zero byte, replies to the sender, address and port errors, rebinding.

#include "daemon/links/icom_udp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "tests/daemon/links/link_test_support.h"

namespace korvane {
namespace {

using testing::pumpUntil;
using testing::UdpPeer;

// What one OnData call delivered, together with the thread it ran on, so that a test can check
// both after the call has returned.
struct Received {
    std::string data;
    std::string address;
    std::string port;
    platform::DatagramSender sender;
    std::thread::id thread;
};

class IcomUdpTest : public ::testing::Test {
  protected:
    // The thread is created suspended, which leaves time to set the callbacks before anything can
    // arrive. Listen then binds the socket and sets the thread going. Tests that only send never
    // call it.
    std::shared_ptr<TiComUdp> makeUdp() {
        auto udp = TWin32Thread::Create<TiComUdp>(true, loop);
        udp->OnData = [this](const std::uint8_t* data, int count, const std::string& address,
                             const std::string& port, const platform::DatagramSender& sender) {
            // The bytes are copied by count and not up to a zero byte, so the terminator that
            // senders add stays visible to the tests.
            received.push_back(
                {std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count)),
                 address, port, sender, std::this_thread::get_id()});
        };
        udp->OnError = [this](const std::string& text) { errors.push_back(text); };
        return udp;
    }

    platform::MessageLoop loop;
    std::vector<Received> received;
    std::vector<std::string> errors;
};

// The socket thread receives, but the callback runs inside pumpUntil on the thread that owns the
// loop, which the recorded thread id proves. Port "0" lets the system choose, so the real number
// has to be read from LocalPort after Listen.
TEST_F(IcomUdpTest, DatagramsArriveOnTheMainThreadWithTheirSender) {
    auto udp = makeUdp();
    udp->Listen("0");
    const auto port = udp->UdpSocket().LocalPort();
    ASSERT_NE(port, 0);
    EXPECT_FALSE(udp->Suspended());

    UdpPeer peer;
    peer.sendTo(port, std::string("hello\0", 6));
    ASSERT_TRUE(pumpUntil(loop, [&] { return !received.empty(); }));
    EXPECT_EQ(received[0].data, std::string("hello\0", 6));
    EXPECT_EQ(received[0].address, "127.0.0.1");
    EXPECT_EQ(received[0].port, std::to_string(peer.port()));
    // The peer's socket is this test's own, so this user's.
    EXPECT_EQ(received[0].sender.origin, platform::DatagramSender::Origin::SameUser);
    EXPECT_EQ(received[0].thread, std::this_thread::get_id());
    EXPECT_EQ(udp->ReceivedCount(), 1u);
    EXPECT_TRUE(udp->Stop());
    EXPECT_EQ(udp->StatusText(), "ended");
}

// This layer passes on all 5000 bytes. The cut to 4000 belongs to TiComClient, which sits above
// it.
TEST_F(IcomUdpTest, ALargeDatagramIsReadWhole) {
    auto udp = makeUdp();
    udp->Listen("0");
    UdpPeer peer;
    peer.sendTo(udp->UdpSocket().LocalPort(), std::string(5000, 'x'));
    ASSERT_TRUE(pumpUntil(loop, [&] { return !received.empty(); }));
    EXPECT_EQ(received[0].data.size(), 5000u);
    udp->Stop();
}

// The address is checked before the port, so each missing setting shows its own error. Sending
// works without Listen and without pumping the loop, and "abc" leaves as 4 bytes.
TEST_F(IcomUdpTest, SendTextNeedsADestinationAndAddsTheZeroByte) {
    auto udp = makeUdp();
    UdpPeer peer;
    try {
        udp->SendText("abc");
        FAIL() << "sent without destination";
    } catch (const EiComError& e) {
        EXPECT_STREQ(e.what(), "Destination-address not set.");
    }
    udp->UdpSocket().SetDestinationAddress("127.0.0.1");
    try {
        udp->SendText("abc");
        FAIL() << "sent without port";
    } catch (const EiComError& e) {
        EXPECT_STREQ(e.what(), "Destination-port not set");
    }
    udp->UdpSocket().SetDestinationPort(std::to_string(peer.port()));
    udp->SendText("abc");
    bool got = false;
    EXPECT_EQ(peer.receive(got), std::string("abc\0", 4));
    EXPECT_TRUE(got);
}

// Reply answers whoever sent the datagram being handled, while SendText goes to the configured
// destination. The two peers keep these paths apart: the caller gets "pong", and the monitor still
// gets "news" afterwards.
TEST_F(IcomUdpTest, ReplyGoesToTheSenderAndKeepsTheDestination) {
    auto udp = makeUdp();
    udp->Listen("0");
    UdpPeer monitor;
    UdpPeer caller;
    udp->UdpSocket().SetDestinationAddress("localhost");
    udp->UdpSocket().SetDestinationPort(std::to_string(monitor.port()));
    // This replaces the recording callback from makeUdp. It captures the shared pointer by
    // reference, since a copy stored inside the object would keep that object alive for good.
    udp->OnData = [&](const std::uint8_t*, int, const std::string&, const std::string&,
                      const platform::DatagramSender&) { udp->Reply("pong"); };
    caller.sendTo(udp->UdpSocket().LocalPort(), "ping");
    bool got = false;
    std::string reply;
    ASSERT_TRUE(pumpUntil(loop, [&] {
        reply = caller.receive(got, 0);
        return got;
    }));
    EXPECT_EQ(reply, std::string("pong\0", 5));
    // The host name was resolved when it was set, so the text shows the address and not
    // "localhost".
    EXPECT_EQ(udp->UdpSocket().DestinationAddressText(), "127.0.0.1");
    EXPECT_EQ(udp->UdpSocket().DestinationPortText(), std::to_string(monitor.port()));
    udp->SendText("news");
    EXPECT_EQ(monitor.receive(got), std::string("news\0", 5));
    udp->Stop();
}

// Unset values read as placeholder texts instead of failing. Surrounding blanks are trimmed, and a
// port may be a number or a service name: "domain" becomes 53.
TEST_F(IcomUdpTest, AddressAndPortSettings) {
    TiComUdpSocket socket;
    EXPECT_EQ(socket.DestinationAddressText(), "<unset>");
    EXPECT_EQ(socket.DestinationPortText(), "<unset>");
    EXPECT_EQ(socket.ServerPortText(), "<unset>");
    EXPECT_EQ(socket.PeerAddressText(), "<unset>");
    EXPECT_EQ(socket.PeerPortText(), "<unknown>");
    socket.SetDestinationAddress("  127.0.0.1 ");
    EXPECT_EQ(socket.DestinationAddressText(), "127.0.0.1");
    socket.SetDestinationPort(" 51116 ");
    EXPECT_EQ(socket.DestinationPortText(), "51116");
    socket.SetDestinationPort("domain");
    EXPECT_EQ(socket.DestinationPortText(), "53");

    // 70000 lies above 65535, the highest port. The message repeats the text as it was given, so
    // an empty one leaves nothing after the colon.
    const std::pair<const char*, const char*> badPorts[] = {
        {"70000", "Invalid port: 70000"},
        {"no-such-service", "Invalid port: no-such-service"},
        {"", "Invalid port: "}};
    for (const auto& [text, message] : badPorts) {
        try {
            socket.SetDestinationPort(text);
            ADD_FAILURE() << text;
        } catch (const EiComError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    try {
        socket.SetDestinationAddress("no-such-host.invalid");
        ADD_FAILURE() << "resolved an invalid host";
    } catch (const EiComError& e) {
        EXPECT_STREQ(e.what(), "Invalid address: no-such-host.invalid");
    }
    // Only destination settings were made above. Binding needs the server port, which is kept
    // apart from them and is still unset.
    try {
        socket.Bind();
        ADD_FAILURE() << "bound without a port";
    } catch (const EiComError& e) {
        EXPECT_STREQ(e.what(), "UDP Server-port not set");
    }
}

// Listen does not throw when binding fails. It reports the same text once through OnError and once
// through OnStatus, before it returns, so no pumping is needed. The thread stays suspended.
TEST_F(IcomUdpTest, ABindFailureIsReportedAndTheThreadWaits) {
    UdpPeer taken;
    auto udp = makeUdp();
    std::vector<std::string> statuses;
    udp->OnStatus = [&](const std::string& text) { statuses.push_back(text); };
    // The peer holds the port on 127.0.0.1; binding any address with it fails.
    udp->Listen(std::to_string(taken.port()));
    EXPECT_TRUE(udp->Suspended());
    EXPECT_FALSE(udp->UdpSocket().Bound());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Bind: Address already in use");
    EXPECT_EQ(statuses, errors);
    EXPECT_FALSE(udp->Running());
}

TEST_F(IcomUdpTest, ListenAgainMovesToTheNewPort) {
    auto udp = makeUdp();
    udp->Listen("0");
    const auto first = udp->UdpSocket().LocalPort();
    UdpPeer peer;
    peer.sendTo(first, "one");
    // The first datagram has to be delivered before listening again, because the second Listen
    // gives up the socket it arrived on.
    ASSERT_TRUE(pumpUntil(loop, [&] { return received.size() == 1; }));
    udp->Listen("0");
    const auto second = udp->UdpSocket().LocalPort();
    ASSERT_NE(second, 0);
    // ListenPortText gives back the requested text. The number the system chose is found only
    // through LocalPort.
    EXPECT_EQ(udp->ListenPortText(), "0");
    peer.sendTo(second, "two");
    ASSERT_TRUE(pumpUntil(loop, [&] { return received.size() == 2; }));
    EXPECT_EQ(received[1].data, "two");
    udp->Stop();
}

// A socket thread whose Poll runs out of memory (the remote control's, taking a datagram in
// under a full address space) goes on polling: the link works again once memory is back,
// where the thread ended and every later command was lost.
TEST_F(IcomUdpTest, AThreadWhosePollRunsOutOfMemoryGoesOnPolling) {
    // Throws on its first Poll only, since fetch_add returns the count from before the call. The
    // short sleep in later polls keeps the thread from spinning. The counter is atomic because the
    // test thread reads it while the other one counts.
    class ShortOnce : public TiComBaseThread {
      public:
        using TiComBaseThread::TiComBaseThread;
        std::atomic<int> polls{0};

      protected:
        void Poll() override {
            if (polls.fetch_add(1) == 0) {
                throw std::bad_alloc();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // Passing false starts the thread at once, as there is no Listen here to do it.
    auto thread = TWin32Thread::Create<ShortOnce>(false, loop);
    // Three polls mean that at least two came after the one that threw.
    ASSERT_TRUE(pumpUntil(loop, [&] { return thread->polls.load() >= 3; }));
    EXPECT_TRUE(thread->Stop());
    EXPECT_EQ(thread->StatusText(), "ended");
}

}  // namespace
}  // namespace korvane
