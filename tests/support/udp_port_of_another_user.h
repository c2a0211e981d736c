// UDP ports and another user of this machine (a user id that no account has): a port that a
// process of that user holds, and a bind tried as that user, asking to share the port or not.
// Changing the user needs root; tests skip where they do not run as root.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/forked_child.h"
#include "tests/support/other_user.h"

namespace korvane::testing {

// What a socket asks for before its bind.
struct PortSharing {
    bool reuseAddress = false;  // SO_REUSEADDR
    bool reusePort = false;     // SO_REUSEPORT
};

namespace detail {

// In the child: a UDP socket of the current user bound to `port` (0: the system picks one) on
// `address`, asking to share as `sharing` says; -errno when it failed.
inline int boundUdpSocket(std::uint16_t port, const char* address, PortSharing sharing,
                          std::uint16_t& bound) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return -errno;
    }
    const int on = 1;
    if (sharing.reuseAddress) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (sharing.reusePort) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    bound = ntohs(local.sin_port);
    return fd;
}

}  // namespace detail

// A UDP port of the system's choice, bound on any address by a process of user `uid` (one
// that no account has), held until the object goes.
class UdpPortOfAnotherUser {
  public:
    explicit UdpPortOfAnotherUser(uid_t uid, PortSharing sharing = {})
        : uid_(uid), holder_(std::function<std::uint16_t()>([uid, sharing] {
              std::uint16_t bound = 0;
              if (!becomeUserForGood(uid) ||
                  detail::boundUdpSocket(0, "0.0.0.0", sharing, bound) < 0) {
                  return std::uint16_t{0};
              }
              return bound;
          })) {}

    bool holds() const { return port() != 0; }
    std::uint16_t port() const { return holder_.result().value_or(0); }
    uid_t uid() const { return uid_; }

  private:
    uid_t uid_;
    StayingChild<std::uint16_t> holder_;
};

// Binds `port` on `address` as user `uid`, asking to share as `sharing` says, and closes the
// socket again: 0 when the bind worked, else its errno (-1 when no process could be made).
inline int bindAsAnotherUser(uid_t uid, std::uint16_t port, const char* address,
                             PortSharing sharing) {
    return resultOfChild(std::function<int()>([&] {
               if (!becomeUserForGood(uid)) {
                   return EPERM;
               }
               std::uint16_t bound = 0;
               const int fd = detail::boundUdpSocket(port, address, sharing, bound);
               return fd < 0 ? -fd : 0;
           }))
        .value_or(-1);
}

}  // namespace korvane::testing
