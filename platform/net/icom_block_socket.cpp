/*
 * Wraps one IPv4 stream socket with blocking calls, timed waits and error reporting. Connect or
 * Attach installs a descriptor and marks the object connected; Send and Receive throw EiComError
 * without that mark. System call failures go as text to the owner thread or, without one, to
 * OnError. The owner thread's wake descriptor is polled beside the socket, so another thread can
 * end a wait early.
 */
#include "platform/net/icom_block_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/net/wsa_errors.h"

namespace korvane {
namespace {

// The address of the socket's peer, when it has one.
std::optional<sockaddr_in> peerOf(int socket) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // An unconnected socket makes getpeername fail, which gives an empty result just as a negative
    // descriptor does.
    if (socket < 0 || ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return std::nullopt;
    }
    return peer;
}

}  // namespace

std::string addressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

std::string portText(const sockaddr_in& address) {
    return std::to_string(ntohs(address.sin_port));
}

TiComBlockSocket::~TiComBlockSocket() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

void TiComBlockSocket::ReportError(const std::string& text) {
    // The owner thread takes precedence over OnError; with neither set, the text is dropped.
    if (ownerThread_ != nullptr) {
        ownerThread_->SocketError(text);
    } else if (OnError) {
        OnError(text);
    }
}

bool TiComBlockSocket::WaitFor(short events, int timeoutMs) {
    if (socket_ < 0) {
        return false;
    }
    const int wakeFd = ownerThread_ != nullptr ? ownerThread_->WakeFd() : -1;
    pollfd fds[2] = {{socket_, events, 0}, {wakeFd, POLLIN, 0}};
    while (true) {
        // Without a wake descriptor just the first entry is polled.
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        // A wake wins even when the socket is ready too. It is drained so that the next wait does
        // not end at once, and the caller sees false, as after a timeout.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            ownerThread_->DrainWake();
            return false;
        }
        // poll also reports errors and hang-ups that were not asked for; they count as ready, so
        // the caller goes on to its socket call.
        return fds[0].revents != 0;
    }
}

bool TiComBlockSocket::WaitForWrite() {
    // The design's 10-microsecond look rounds to an immediate one.
    return WaitFor(POLLOUT, 0);
}

bool TiComBlockSocket::WaitForRead(int seconds) {
    return WaitFor(POLLIN, seconds * 1000);
}

void TiComBlockSocket::Disconnect() {
    // The socket is closed before the handler runs, so the handler finds the object unconnected.
    // Connect and Attach use CloseSocket instead, which raises no event.
    CloseSocket();
    if (OnDisconnect) {
        OnDisconnect();
    }
}

int TiComBlockSocket::Connect() {
    CloseSocket();
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        const int code = wsaErrorFromErrno(errno);
        ReportError("Socket: " + socketErrorText(errno));
        return code;
    }
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) {
        // Saved first, since close and the error handler may change errno.
        const int error = errno;
        ::close(handle);
        ReportError("Connect: " + socketErrorText(error));
        return wsaErrorFromErrno(error);
    }
    Attach(handle);
    return 0;
}

void TiComBlockSocket::Attach(int handle) {
    CloseSocket();
    // Set before the peer texts are taken, because both getters ask socket_ for its peer.
    socket_ = handle;
    connected_ = true;
    peerAddressText_ = GetPeerAddress();
    peerPortText_ = GetPeerPort();
}

bool TiComBlockSocket::Send(const std::uint8_t* data, int count) {
    if (!connected_) {
        throw EiComError("No connection established");
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE,
    // which would end the process by default.
    const ssize_t sent = ::send(socket_, data, static_cast<std::size_t>(count), MSG_NOSIGNAL);
    if (sent < 0) {
        ReportError("Send: " + socketErrorText(errno));
        return false;
    }
    return true;
}

// Waits up to one second, then takes what is pending. A null result has count -1 when recv failed,
// and 0 after a timeout, a wake, a failed ioctl or the peer's close. The returned pointer leads
// into receiveBuffer_, so it holds until the next call resizes that.
const std::uint8_t* TiComBlockSocket::Receive(int& count) {
    if (!connected_) {
        throw EiComError("No connection established");
    }
    count = 0;
    if (!WaitForRead(1)) {
        return nullptr;
    }
    int pending = 0;
    if (::ioctl(socket_, FIONREAD, &pending) != 0) {
        ReportError("Ioctl went wrong, message: " + socketErrorText(errno));
        return nullptr;
    }
    // The buffer is sized to the bytes already there: 300 pending bytes give a 300-byte read that
    // need not wait for more.
    receiveBuffer_.resize(static_cast<std::size_t>(pending));
    const ssize_t got = ::recv(socket_, receiveBuffer_.data(), receiveBuffer_.size(), 0);
    if (got < 0) {
        ReportError("Recv: " + socketErrorText(errno));
        count = -1;
        return nullptr;
    }
    // Readable with nothing pending is how a closed stream shows itself.
    if (got == 0 && pending == 0) {
        Disconnect();  // the peer closed the stream
        return nullptr;
    }
    receiveBuffer_.resize(static_cast<std::size_t>(got));
    count = static_cast<int>(got);
    return receiveBuffer_.data();
}

std::string TiComBlockSocket::GetPeerAddress() {
    const auto peer = peerOf(socket_);
    return peer ? addressText(*peer) : kUnsetText;
}

std::string TiComBlockSocket::GetPeerPort() {
    const auto peer = peerOf(socket_);
    return peer ? portText(*peer) : kUnknownText;
}

// May be called with no socket open; the mark and the peer texts are reset either way.
void TiComBlockSocket::CloseSocket() {
    if (socket_ >= 0) {
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        socket_ = -1;
    }
    connected_ = false;
    ResetPeerTexts();
}

void TiComBlockSocket::ResetPeerTexts() {
    peerAddressText_ = kUnsetText;
    peerPortText_ = kUnknownText;
}

}  // namespace korvane
