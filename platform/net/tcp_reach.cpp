/*
 * Tries a TCP connection to each address of a host in turn and sums the attempts up in one result.
 * Each attempt uses a non-blocking socket and poll, so the time limit applies to each address and
 * not to the whole call.
 */
#include "platform/net/tcp_reach.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/unique_fd.h"

namespace korvane::platform {

namespace {

TcpReach connectWithin(const addrinfo& address, std::chrono::milliseconds limit) {
    const UniqueFd fd(::socket(address.ai_family,
                               address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               address.ai_protocol));
    if (!fd) {
        return TcpReach::Refused;
    }
    if (::connect(fd.get(), address.ai_addr, address.ai_addrlen) == 0) {
        return TcpReach::Answers;
    }
    // EINPROGRESS means that the connect goes on in the background; another error is final.
    if (errno != EINPROGRESS) {
        return TcpReach::Refused;
    }
    pollfd look{fd.get(), POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&look, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        return TcpReach::Silent;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // A socket becomes writable when its connect fails as well as when it succeeds; SO_ERROR tells
    // which.
    const bool connected =
        ready > 0 && ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    return connected ? TcpReach::Answers : TcpReach::Refused;
}

}  // namespace

TcpReach tcpServerReach(const std::string& host, unsigned port, std::chrono::milliseconds limit) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return TcpReach::Refused;
    }
    // The first address that answers; silent only when one was silent and none answered.
    TcpReach reach = TcpReach::Refused;
    for (const addrinfo* address = found; address != nullptr && reach != TcpReach::Answers;
         address = address->ai_next) {
        const TcpReach one = connectWithin(*address, limit);
        // Refused never replaces an earlier result: a silent address followed by a refusing one
        // gives Silent.
        if (one != TcpReach::Refused) {
            reach = one;
        }
    }
    ::freeaddrinfo(found);
    return reach;
}

}  // namespace korvane::platform
