// TCapiCore and a CAPI server that goes away. The Linux CAPI library reaches a remote CAPI
// (the simulator, a CAPI host on the network) through one socket per application; when the
// server ends, its fetches hand out nothing and its sends fail (with SIGPIPE ignored, as
// every Korvane program does). The application is then released here, on the window
// thread, without a word more to the server, and the upper layers learn of it.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "capi/core.h"

namespace korvane {

bool TCapiCore::applicationPeerGone() const {
    const int fd = applicationFd_.load();
    if (fd < 0) {
        return false;
    }
    pollfd look{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&look, 1, 0) < 0) {
        return false;
    }
    if ((look.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0) {
        return true;
    }
    // A socket whose peer closed reads as readable with nothing in it.
    if ((look.revents & POLLIN) != 0) {
        char byte = 0;
        const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got == 0 || (got < 0 && (errno == ECONNRESET || errno == EPIPE));
    }
    return false;
}

bool TCapiCore::CheckConnectionLost() {
    if (!registered_.load() || !applicationPeerGone()) {
        return false;
    }
    if (!connectionLost_.exchange(true)) {
        // Nothing more goes to the server; the release on the window thread says the rest.
        sendGate_ = false;
        PostConnectionLost();
    }
    return true;
}

void TCapiCore::HandleConnectionLost() {
    if (!registered_.load()) {
        return;
    }
    const std::string server = binding_.RemoteServer();
    const std::string why = "the CAPI server " + (server.empty() ? std::string() : server + " ") +
                            "closed the application's connection";
    Trace("CAPI connection lost: " + why);
    // The server is gone: no closing LISTEN_REQ, no request of any layer reaches it.
    sendGate_ = false;
    listenClosing_ = false;
    const std::uint32_t calls = CallsInProgress();
    Release();
    sendGate_ = true;
    if (OnConnectionLost) {
        OnConnectionLost(why, calls);
    }
}

}  // namespace korvane
