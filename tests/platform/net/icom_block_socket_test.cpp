// The stream form of TiComBlockSocket on a loopback TCP connection: connect, peer texts,
// send and receive, the missing-connection error, and the close.

#include "platform/net/icom_block_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {
namespace {

// A listening socket on the loopback address that closes with the object. Descriptors returned by
// accept() belong to the caller.
class Listener {
  public:
    Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
        // sin_port was left 0, so the system picks a free port at the bind. getsockname() writes
        // it back into address_, where the tests read it.
        socklen_t length = sizeof address_;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length);
        ::listen(fd_, 1);
    }
    ~Listener() { ::close(fd_); }
    const sockaddr_in& address() const { return address_; }
    int accept() const { return ::accept(fd_, nullptr, nullptr); }

  private:
    int fd_;
    sockaddr_in address_{};
};

TEST(IcomBlockSocketTest, StreamConnectSendReceiveAndClose) {
    Listener listener;
    TiComBlockSocket socket;
    std::vector<std::string> errors;
    socket.OnError = [&](const std::string& text) { errors.push_back(text); };
    int count = 0;
    // With no connection yet, both calls throw instead of returning a failure or calling OnError.
    EXPECT_THROW(socket.Receive(count), EiComError);
    EXPECT_THROW(socket.Send(nullptr, 0), EiComError);

    socket.SetAddress(listener.address());
    // Succeeds before accept() is called because the kernel completes the handshake for a
    // listening socket, so one thread can play both sides.
    ASSERT_EQ(socket.Connect(), 0);
    EXPECT_TRUE(socket.Connected());
    EXPECT_EQ(socket.PeerAddressText(), "127.0.0.1");
    EXPECT_EQ(socket.PeerPortText(), std::to_string(ntohs(listener.address().sin_port)));
    EXPECT_TRUE(socket.WaitForWrite());

    const int server = listener.accept();
    const std::string hello = "hello";
    EXPECT_TRUE(socket.Send(reinterpret_cast<const std::uint8_t*>(hello.data()),
                            static_cast<int>(hello.size())));
    char buffer[16] = {};
    EXPECT_EQ(::recv(server, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(::send(server, "world", 5, 0), 5);
    const std::uint8_t* data = socket.Receive(count);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count)),
              "world");

    bool disconnected = false;
    socket.OnDisconnect = [&] { disconnected = true; };
    ::close(server);
    // The peer's orderly close gives a null result and calls OnDisconnect. It is not an error:
    // errors stays empty, and the peer texts fall back to their placeholders.
    EXPECT_EQ(socket.Receive(count), nullptr);
    EXPECT_TRUE(disconnected);
    EXPECT_FALSE(socket.Connected());
    EXPECT_EQ(socket.PeerAddressText(), "<unset>");
    EXPECT_EQ(socket.PeerPortText(), "<unknown>");
    EXPECT_TRUE(errors.empty());
}

TEST(IcomBlockSocketTest, ARefusedConnectGivesTheWinSockCode) {
    sockaddr_in nowhere{};
    {
        Listener closed;  // a port that was just free again
        // The address is copied out because the listener, and with it the open port, ends with
        // this block.
        nowhere = closed.address();
    }
    TiComBlockSocket socket;
    std::vector<std::string> errors;
    socket.OnError = [&](const std::string& text) { errors.push_back(text); };
    socket.SetAddress(nowhere);
    // The return value is the WinSock number for ECONNREFUSED, while OnError gets the text with
    // the name of the failing step in front.
    EXPECT_EQ(socket.Connect(), 10061);
    EXPECT_EQ(errors, std::vector<std::string>{"Connect: Connection refused"});
}

}  // namespace
}  // namespace korvane
