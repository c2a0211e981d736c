/*
 * Turns address and port texts into socket addresses and moves datagrams through one IPv4 socket.
 * The setters trim and parse their text and throw EiComError before they change a field, so a
 * refused text leaves the old setting in force. Bind needs a server port first; Bind and SendTo
 * both create the socket again after a close. Receive records the sender under senderMutex_, and
 * UseSenderAsDestination copies it from there into the destination that Send uses.
 */
#include "platform/net/icom_udp_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/net/peer_filter.h"
#include "platform/net/wsa_errors.h"

namespace korvane {
namespace {

// Text of blanks alone gives an empty string, which parseUdpPort and resolveIpv4Addresses both
// turn down, so the setters raise their error for it.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::uint16_t> parseUdpPort(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // The lambda takes unsigned char because isdigit is undefined for negative char values.
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        // The length is tested first, so stoul sees five digits at most and cannot overflow.
        // "65535" passes, "65536" fails on its value and "000080" on its length. "0" is a valid
        // result, not a failure.
        if (text.size() > 5 || std::stoul(text) > 65535) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(std::stoul(text));
    }
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    // An unknown service can return 0 with `found` left null, so both are tested. `buffer` holds
    // the strings of the entry; only the port number leaves this function, so nothing points into
    // it afterwards.
    if (::getservbyname_r(text.c_str(), "udp", &entry, buffer, sizeof buffer, &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return ntohs(static_cast<std::uint16_t>(found->s_port));
}

TiComUdpSocket::TiComUdpSocket() {
    createSocket();
}

bool TiComUdpSocket::createSocket() {
    const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        // errno is saved before the report, whose calls may change it. Bind later copies this
        // value to bindError_.
        createError_ = errno;
        ReportError("Socket: " + socketErrorText(createError_));
        return false;
    }
    const int on = 1;
    ::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    SetSocket(handle);
    return true;
}

void TiComUdpSocket::CloseSocket() {
    TiComBlockSocket::CloseSocket();
    // With bound_ cleared, LocalPort gives 0 and SetServerPort has no bound socket to close.
    bound_ = false;
}

void TiComUdpSocket::SetDestinationAddress(const std::string& text) {
    const std::vector<in_addr> found = platform::resolveIpv4Addresses(trimmed(text));
    if (found.empty()) {
        throw EiComError("Invalid address: " + text);
    }
    // Only the address and family are written, so a port set earlier stays; address and port can
    // be set in either order.
    destination_.sin_addr = found.front();
    destination_.sin_family = AF_INET;
    destinationAddressSet_ = true;
    destinationAddressText_ = addressText(destination_);
}

void TiComUdpSocket::SetDestinationPort(const std::string& text) {
    const auto port = parseUdpPort(trimmed(text));
    if (!port) {
        throw EiComError("Invalid port: " + text);
    }
    destination_.sin_family = AF_INET;
    destination_.sin_port = htons(*port);
    destinationPortSet_ = true;
    destinationPortText_ = std::to_string(*port);
}

void TiComUdpSocket::SetServerPort(const std::string& text) {
    const auto port = parseUdpPort(trimmed(text));
    if (!port) {
        throw EiComError("Invalid port: " + text);
    }
    // A bound socket cannot move to another port, so it is closed and the next Bind creates a new
    // one. Bound to 5000, the text "5000" keeps the socket and "5001" closes it.
    if (bound_ && (!serverPortSet_ || *port != serverPort_)) {
        CloseSocket();
    }
    serverPort_ = *port;
    serverPortSet_ = true;
    serverPortText_ = std::to_string(*port);
}

bool TiComUdpSocket::Bind() {
    if (!serverPortSet_) {
        throw EiComError("UDP Server-port not set");
    }
    if (Socket() < 0 && !createSocket()) {
        bindError_ = createError_;
        bound_ = false;
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // With port 0 the system picks a free port, and serverPort_ stays 0; LocalPort asks the socket
    // for the real number.
    local.sin_port = htons(serverPort_);
    if (::bind(Socket(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        bindError_ = errno;
        ReportError("Bind: " + socketErrorText(bindError_));
        bound_ = false;
        return false;
    }
    bindError_ = 0;
    bound_ = true;
    return true;
}

void TiComUdpSocket::SetActive(bool active) {
    if (active) {
        Bind();
    } else {
        CloseSocket();
    }
}

bool TiComUdpSocket::Send(const std::uint8_t* data, int count) {
    return SendTo(destination_, data, count);
}

// A socket that was never bound gets a local port from the system with its first datagram. True
// means only that the system accepted the datagram, not that it arrived.
bool TiComUdpSocket::SendTo(const sockaddr_in& to, const std::uint8_t* data, int count) {
    if (Socket() < 0 && !createSocket()) {
        return false;
    }
    const ssize_t sent = ::sendto(Socket(), data, static_cast<std::size_t>(count), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        ReportError("UdpSendTo:" + socketErrorText(errno));
        return false;
    }
    return true;
}

// `count` is 0 with nullptr on a time-out or a failed ioctl, and -1 when recvfrom fails. The
// returned pointer leads into the receive buffer, so it holds only until the next Receive resizes
// that.
const std::uint8_t* TiComUdpSocket::Receive(int& count) {
    count = 0;
    if (!WaitForRead(1)) {
        return nullptr;
    }
    int pending = 0;
    if (::ioctl(Socket(), FIONREAD, &pending) != 0) {
        ReportError("Ioctl went wrong, message: " + socketErrorText(errno));
        return nullptr;
    }
    auto& buffer = Buffer();
    buffer.resize(static_cast<std::size_t>(pending));
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_DONTWAIT keeps the call from blocking if the datagram that woke the wait is gone by now;
    // EAGAIN then counts as nothing received, without an error report.
    const ssize_t got = ::recvfrom(Socket(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
        if (errno != EAGAIN) {
            ReportError("UdpRecvFrom:" + socketErrorText(errno));
            count = -1;
        }
        return nullptr;
    }
    buffer.resize(static_cast<std::size_t>(got));
    {
        // One lock covers the binary address, the flag and both texts, so UseSenderAsDestination
        // cannot mix two datagrams.
        std::lock_guard guard(senderMutex_);
        sender_ = from;
        senderKnown_ = true;
        senderAddressText_ = addressText(from);
        senderPortText_ = portText(from);
    }
    count = static_cast<int>(got);
    return buffer.data();
}

void TiComUdpSocket::UseSenderAsDestination() {
    std::lock_guard guard(senderMutex_);
    // Before the first datagram the destination stays as it was.
    if (!senderKnown_) {
        return;
    }
    destination_ = sender_;
    destinationAddressSet_ = destinationPortSet_ = true;
    destinationAddressText_ = senderAddressText_;
    destinationPortText_ = senderPortText_;
}

// The copy is made while the lock is held; it carries address and port of the same datagram.
sockaddr_in TiComUdpSocket::SenderAddress() const {
    std::lock_guard guard(senderMutex_);
    return sender_;
}

std::string TiComUdpSocket::SenderAddressText() const {
    std::lock_guard guard(senderMutex_);
    return senderAddressText_;
}

std::string TiComUdpSocket::SenderPortText() const {
    std::lock_guard guard(senderMutex_);
    return senderPortText_;
}

std::uint16_t TiComUdpSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (!bound_ || ::getsockname(Socket(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

}  // namespace korvane
