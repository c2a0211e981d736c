/*
 * Accepts loopback clients, cuts their byte streams into frames and passes each frame to the
 * control-request code or to the network. The event loop drives it: accept creates a Connection,
 * readable feeds its FrameReader, and handleFrame acts on the bodies. Messages from the network
 * come back through deliver and wait in the connection's out buffer until the socket takes them. A
 * failing connection is only marked dead; reap, run after each turn of the loop, releases its
 * application and destroys it, so references held during a turn stay valid.
 */
#include "tools/isdnsim/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/isdnsim/rcapi_control.h"

namespace isdnsim {

// One client socket, owned by the server's map and closed with this object. It is handed to the
// network as the AppLink of a registered application, so that application must be released before
// the connection is destroyed.
class Server::Connection : public AppLink {
  public:
    Connection(Server& server, int fd, unsigned number) : server_(server), fd(fd), number(number) {}
    ~Connection() override { ::close(fd); }

    void deliver(const Bytes& message) override { send(encodeFrame(message)); }

    void send(const Bytes& frame) {
        if (dead) {
            return;
        }
        // New bytes go behind any unsent rest, so frames keep their order even after a partial
        // send.
        out.insert(out.end(), frame.begin(), frame.end());
        flush();
    }

    void flush() {
        while (!out.empty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; otherwise SIGPIPE
            // would by default end the process.
            const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    break;
                }
                if (errno == EINTR) {
                    continue;
                }
                dead = true;
                deathReason = std::string("send failed: ") + std::strerror(errno);
                out.clear();
                return;
            }
            out.erase(out.begin(), out.begin() + n);
        }
        // POLLOUT is asked for only while bytes wait, because an idle socket is nearly always
        // writable and would wake the loop again and again.
        server_.loop_.setEvents(fd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)));
    }

    Server& server_;
    const int fd;
    const unsigned number;
    FrameReader reader;
    Bytes out;
    AppId app = 0;
    bool dead = false;
    std::string deathReason;
};

Server::Server(EventLoop& loop, Network& network, SimLog& log, std::uint16_t port)
    : loop_(loop), network_(network), log_(log) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        throw std::runtime_error(std::string("cannot create a socket: ") + std::strerror(errno));
    }
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        // The text is taken before close, which may change errno.
        const std::string reason = std::strerror(errno);
        ::close(listenFd_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 reason + " (choose another --port, or 0 for a free one)");
    }
    // With port 0 the kernel picks the port, so the real number is read back from the socket.
    socklen_t size = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    loop_.watch(listenFd_, POLLIN, [this](short) { accept(); });
    loop_.afterEachTurn([this] { reap(); });
}

Server::~Server() {
    connections_.clear();
    loop_.unwatch(listenFd_);
    ::close(listenFd_);
}

void Server::accept() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>(*this, fd, nextConnection_++);
        Connection& ref = *connection;
        // The descriptor can serve as the key: it stays open as long as the entry exists, so the
        // kernel cannot give the same number to another client.
        connections_[fd] = std::move(connection);
        // The reference stays valid because the map holds a pointer, and reap unwatches the
        // descriptor before it erases the entry.
        loop_.watch(fd, POLLIN, [this, &ref](short revents) {
            if (revents & POLLOUT) {
                ref.flush();
            }
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                readable(ref);
            }
        });
    }
}

void Server::readable(Connection& connection) {
    std::uint8_t buffer[16384];
    const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
    if (n == 0) {
        close(connection, "closed by the client");
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EINTR) {
            close(connection, std::string("receive failed: ") + std::strerror(errno));
        }
        return;
    }
    // libcapi20 does not switch Nagle's algorithm off: a client's second small message waits
    // for the acknowledgement of its first, so acknowledge at once instead of delaying it.
    const int on = 1;
    ::setsockopt(connection.fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    connection.reader.append(buffer, static_cast<std::size_t>(n));
    // One read may bring several frames or just part of one, so frames are taken until the reader
    // has none complete. A frame that closes the connection stops the loop, and those behind it
    // are not handled.
    while (!connection.dead) {
        const auto body = connection.reader.next();
        if (!body) {
            break;
        }
        handleFrame(connection, *body);
    }
    if (!connection.reader.error().empty()) {
        log_.error("connection " + std::to_string(connection.number) +
                   ": malformed frame: " + connection.reader.error() + "; closing it");
        close(connection, "malformed frame");
    }
}

void Server::handleFrame(Connection& connection, const Bytes& body) {
    if (!isControlRequest(body)) {
        if (connection.app == 0) {
            log_.error("connection " + std::to_string(connection.number) +
                       ": CAPI message before registration; closing it");
            close(connection, "not registered");
            return;
        }
        if (!network_.receive(connection.app, body)) {
            close(connection, "malformed CAPI message");
        }
        return;
    }
    std::string error;
    const auto request = parseControlRequest(body, error);
    if (!request) {
        log_.error("connection " + std::to_string(connection.number) + ": " + error +
                   "; closing it");
        close(connection, "bad control request");
        return;
    }
    if (request->command != kRcapiRegister) {
        connection.send(encodeFrame(controlAnswer(*request, network_.config().controllers)));
        return;
    }
    // One connection carries one application; a second registration is refused, but the first
    // stays in use.
    if (connection.app != 0) {
        log_.error("connection " + std::to_string(connection.number) +
                   " registers a second time; refused");
        connection.send(encodeFrame(registerAnswer(0x1001)));
        return;
    }
    const std::uint16_t info = checkRegistration(request->registration);
    // Only info 0 creates an application. A refusal leaves the connection open with app 0, so the
    // client may try again.
    if (info == 0) {
        connection.app = network_.registerApp(request->registration, connection);
    } else {
        log_.error("connection " + std::to_string(connection.number) +
                   ": registration refused with info " + std::to_string(info));
    }
    connection.send(encodeFrame(registerAnswer(info)));
}

void Server::close(Connection& connection, const std::string& why) {
    // The socket stays open until reap, and a second call keeps the first reason.
    if (!connection.dead) {
        connection.dead = true;
        connection.deathReason = why;
    }
}

// Connections are taken down between turns, never while the network is sending to them.
void Server::reap() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        Connection& connection = *it->second;
        if (!connection.dead) {
            ++it;
            continue;
        }
        // Unwatching comes before the erase, whose destructor closes the descriptor; a new client
        // could soon get the same number.
        loop_.unwatch(connection.fd);
        if (connection.app != 0) {
            log_.event("connection " + std::to_string(connection.number) + " of app " +
                       std::to_string(connection.app) + " ends: " + connection.deathReason);
            network_.releaseApp(connection.app);
        }
        it = connections_.erase(it);
    }
}

}  // namespace isdnsim
