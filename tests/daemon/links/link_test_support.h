// Helpers of the link tests: pumping the message loop until something happened, plain UDP
// peers on loopback, and a private runtime folder per test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/msg/message_loop.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace korvane::testing {

// Handles the loop's messages until `done` holds or `timeoutMs` of real time has passed
// (then false). The events under test arrive from other threads, so this waits on them,
// not on a clock.
inline bool pumpUntil(platform::MessageLoop& loop, const std::function<bool()>& done,
                      int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        loop.waitAndProcess(20);
    }
    return true;
}

// A plain UDP socket on 127.0.0.1 with a port of the system's choice.
class UdpPeer {
  public:
    // Bound to a port of the system's choice on `localAddress`: another address of the
    // loopback network (127.0.0.2) stands for another host.
    explicit UdpPeer(const char* localAddress = "127.0.0.1")
        : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, localAddress, &local.sin_addr) != 1 || fd_ < 0 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            throw std::runtime_error(std::string("cannot bind a UDP test peer on ") + localAddress);
        }
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(local.sin_port);
    }
    ~UdpPeer() { ::close(fd_); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    std::uint16_t port() const { return port_; }

    void sendTo(std::uint16_t port, const std::string& bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    // The next datagram within `timeoutMs`; empty with `got` false when none came.
    std::string receive(bool& got, int timeoutMs = 5000) const {
        pollfd readable{fd_, POLLIN, 0};
        got = ::poll(&readable, 1, timeoutMs) == 1;
        if (!got) {
            return {};
        }
        std::vector<char> buffer(65536);
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        got = n >= 0;
        return got ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
    }

  private:
    int fd_;
    std::uint16_t port_ = 0;
};

// A UDP port that was free a moment ago (for outside programs that need a number).
inline std::uint16_t freeUdpPort() {
    UdpPeer probe;
    return probe.port();
}

// Points XDG_RUNTIME_DIR at a fresh folder for the test's lifetime.
class RuntimeFolder {
  public:
    RuntimeFolder() { environment_.set("XDG_RUNTIME_DIR", folder_.path().string()); }

    const std::filesystem::path& path() const { return folder_.path(); }

  private:
    TempFolder folder_;
    ScopedEnvironment environment_;
};

}  // namespace korvane::testing
