/*
 * Reads command lines from stdio and from clients of a Unix socket, runs them through
 * ControlCommands and writes back the replies. Input gathers in a client's buffer and runLines
 * cuts it into lines. A command without an immediate answer is kept in waiting and holds back that
 * client's later lines until checkWaiting, run after each loop turn, gets an answer or the
 * deadline passes. Loop callbacks refer to the Client objects, so a descriptor is unwatched before
 * its client is erased.
 */
#include "tools/isdnsim/control_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace isdnsim {
namespace {

// The kernel supplies the peer's user id, so the client cannot choose it. If the query fails, the
// answer is no.
bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::geteuid();
}

}  // namespace

ControlChannel::ControlChannel(EventLoop& loop, ControlCommands& commands,
                               std::function<void()> onStop)
    : loop_(loop), commands_(commands), onStop_(std::move(onStop)) {
    // The callback captures this, so the loop must not run another turn once the channel is
    // destroyed.
    loop_.afterEachTurn([this] { checkWaiting(); });
}

ControlChannel::~ControlChannel() {
    for (auto& [fd, client] : clients_) {
        loop_.unwatch(fd);
        // The stdio descriptors were passed in by the caller and are left open.
        if (client->owned) {
            ::close(fd);
        }
    }
    if (listenFd_ >= 0) {
        loop_.unwatch(listenFd_);
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }
}

void ControlChannel::addStdio(int in, int out) {
    auto client = std::make_unique<Client>(Client{in, out, false, true, {}, {}, false});
    Client& ref = *client;
    clients_[in] = std::move(client);
    loop_.watch(in, POLLIN, [this, &ref](short) { readable(ref); });
}

void ControlChannel::listenUnix(const std::string& path) {
    sockaddr_un address{};
    // An equal length is too long as well, because the closing zero needs a byte.
    if (path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("control socket path \"" + path + "\" is too long");
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    // The socket is born with mode 0600 whatever the umask, so that no other user can
    // drive the network in the moment before a chmod.
    const mode_t oldMask = ::umask(0177);
    const bool bound = listenFd_ >= 0 && ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address),
                                                sizeof address) == 0;
    const int bindError = errno;
    ::umask(oldMask);
    if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(listenFd_, 4) != 0) {
        // If bind succeeded, chmod or listen failed last and errno is still theirs; bindError
        // holds the earlier value from before the umask was restored.
        const int error = bound ? errno : bindError;
        throw std::runtime_error("cannot make the control socket \"" + path +
                                 "\": " + std::strerror(error));
    }
    path_ = path;
    loop_.watch(listenFd_, POLLIN, [this](short) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // The listening socket is non-blocking, so a connection withdrawn before the accept ends
        // here and does not stall the loop.
        if (fd < 0) {
            return;
        }
        if (!peerIsThisUser(fd)) {
            ::close(fd);  // a socket file opened wider by hand still admits only its owner
            return;
        }
        auto client = std::make_unique<Client>(Client{fd, fd, true, false, {}, {}, false});
        Client& ref = *client;
        clients_[fd] = std::move(client);
        loop_.watch(fd, POLLIN, [this, &ref](short) { readable(ref); });
    });
}

void ControlChannel::readable(Client& client) {
    char buffer[4096];
    const ssize_t n = ::read(client.in, buffer, sizeof buffer);
    if (n <= 0) {
        if (n < 0 && errno == EINTR) {
            return;
        }
        loop_.unwatch(client.in);
        // Copied because erase destroys client, which must not be touched afterwards.
        const int fd = client.in;
        if (client.stdio) {
            onStop_();
        }
        if (client.owned) {
            ::close(fd);
        }
        clients_.erase(fd);
        return;
    }
    client.buffer.append(buffer, static_cast<std::size_t>(n));
    // The limit covers all unprocessed input, including lines held back behind a waiting command,
    // and all of it is dropped.
    if (client.buffer.size() > 65536) {
        reply(client, "error command line too long\n");
        client.buffer.clear();
    }
    runLines(client);
}

void ControlChannel::runLines(Client& client) {
    // One command at a time keeps a client's replies in the order of its commands.
    while (!client.waiting.pending) {
        const auto end = client.buffer.find('\n');
        if (end == std::string::npos) {
            return;
        }
        std::string line = client.buffer.substr(0, end);
        client.buffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') {
            continue;
        }
        CommandReply result = commands_.execute(line);
        if (result.pending) {
            client.waiting = std::move(result);
            return;
        }
        reply(client, result.text);
        // Lines after a stopping command stay in the buffer and are not run.
        if (result.stop) {
            onStop_();
            return;
        }
    }
}

void ControlChannel::reply(Client& client, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(client.out, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // the client went away; its socket end is noticed when reading
        }
        // write may take only part of the text, so the loop goes on from the first unsent byte.
        done += static_cast<std::size_t>(n);
    }
}

void ControlChannel::checkWaiting() {
    // Neither reply nor runLines erases a client, so the iteration stays valid.
    for (auto& [fd, client] : clients_) {
        if (!client->waiting.pending) {
            continue;
        }
        auto answer = client->waiting.pending();
        // The condition is asked first, so an answer that arrives in the same turn as the deadline
        // wins over the timeout.
        if (!answer && loop_.timers().now() >= client->waiting.deadline) {
            answer = "error timeout\n";
        }
        if (answer) {
            // Has to be cleared before runLines, which does nothing while a command is pending and
            // may store the next one here.
            client->waiting = CommandReply{};
            reply(*client, *answer);
            runLines(*client);
        }
    }
}

}  // namespace isdnsim
