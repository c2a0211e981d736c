// A TCP port of this machine for a test: listening, with a queue of connections of a given
// length that can be filled (then the kernel drops every further connection, as a host that
// is switched off does), or only bound (every connection is refused).
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace korvane::testing {

// Listening with a queue of `backlog`, or only bound for a negative `backlog`.
class LoopbackPort {
  public:
    explicit LoopbackPort(int backlog) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address_;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address_), size), 0);
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &size), 0);
        if (backlog >= 0) {
            EXPECT_EQ(::listen(fd_, backlog), 0);
        }
    }
    ~LoopbackPort() {
        for (const int filler : fillers_) {
            ::close(filler);
        }
        ::close(fd_);
    }
    // Fills the queue of connections that nobody takes.
    void fillQueue() {
        for (int i = 0; i < 4; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
            fillers_.push_back(filler);
        }
    }
    unsigned port() const { return ntohs(address_.sin_port); }

  private:
    int fd_;
    sockaddr_in address_{};
    std::vector<int> fillers_;
};

}  // namespace korvane::testing
