/*
 * Tests a UDP port by binding a short-lived socket to it; the result holds for that moment only,
 * as the port is not kept.
 */
#include "platform/net/udp_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/base/unique_fd.h"

namespace korvane::platform {

int udpPortBindError(std::uint16_t port) {
    const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        return errno;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // The return value is read from errno before `socket` is destroyed, so closing cannot
        // change it.
        return errno;
    }
    return 0;
}

}  // namespace korvane::platform
