/*
 * Makes, uses and ends packet connections on Unix sockets without letting the caller hang on a
 * silent peer. The waits go through poll with a deadline fixed at the start, so retries after
 * signals do not lengthen them. A caller gets a descriptor from connectSeqPacket or
 * acceptConnection, passes it to sendPacket and receivePacket, and can hand the descriptor of a
 * WakeEvent to receivePacket so that another thread can end the wait.
 */
#include "platform/localipc/seqpacket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "platform/localipc/runtime_folder.h"

namespace korvane::platform {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// A negative time-out is counted as 0 here; the deadline is then ignored, because remainingMs
// answers -1 first.
SteadyTime deadlineAfter(int timeoutMs) {
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}

// Milliseconds left until `deadline` for poll (-1 without a limit).
int remainingMs(int timeoutMs, SteadyTime deadline) {
    if (timeoutMs < 0) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A passed deadline must give 0, since poll takes a negative number as "wait for ever".
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ConnectResult connectSeqPacket(const std::filesystem::path& path, int timeoutMs) {
    ConnectResult result;
    const sockaddr_un address = unixAddress(path);
    // Non-blocking, so that a full queue shows up as EAGAIN in the loop below instead of blocking
    // beyond the time-out.
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        result.error = "cannot create a local socket: " + errnoText(errno);
        return result;
    }
    const auto deadline = deadlineAfter(timeoutMs);
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Kept at once, because later calls may overwrite errno.
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == ENOENT || error == ECONNREFUSED) {
            result.status = ConnectResult::Status::NoEndpoint;
            result.error = "nobody listens at \"" + path.string() + "\"";
            return result;
        }
        if (error == EAGAIN || error == EINPROGRESS) {
            // The listener's queue is full: it is busy or hung. Try again until the deadline.
            const int left = remainingMs(timeoutMs, deadline);
            if (left == 0) {
                result.status = ConnectResult::Status::TimedOut;
                result.error = "\"" + path.string() + "\" did not accept within " +
                               std::to_string(timeoutMs) + " ms";
                return result;
            }
            // Polling no descriptors is a plain sleep of at most 10 ms. With 25 ms left the sleeps
            // are about 10, 10 and 5, then the time-out is reported; without a limit (left is -1)
            // it is 10 each time.
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, left < 10 && left >= 0 ? left : 10);
            continue;
        }
        result.error = "cannot connect to \"" + path.string() + "\": " + errnoText(error);
        return result;
    }
    // Checked before the descriptor is handed out, so a caller cannot send anything to another
    // user's process.
    if (!peerIsSameUser(fd.get())) {
        result.status = ConnectResult::Status::WrongPeer;
        result.error = "\"" + path.string() + "\" is served by another user; refused";
        return result;
    }
    result.status = ConnectResult::Status::Connected;
    result.fd = std::move(fd);
    return result;
}

// Waits at most 100 times 20 ms, about 2 seconds, for room in the buffer; interrupted sends use up
// attempts too. MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that
// could end the process.
bool sendPacket(int fd, std::span<const std::uint8_t> packet, std::string& error) {
    // A packet socket takes a packet whole; a full send buffer is waited for briefly.
    for (int attempt = 0;; ++attempt) {
        const ssize_t sent = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(packet.size())) {
            return true;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && errno == EAGAIN && attempt < 100) {
            pollfd writable{fd, POLLOUT, 0};
            ::poll(&writable, 1, 20);
            continue;
        }
        error = sent < 0 ? "cannot send a packet: " + errnoText(errno)
                         : "a packet was sent only in part";
        return false;
    }
}

ReceiveStatus receivePacket(int fd, std::vector<std::uint8_t>& packet, std::size_t maxSize,
                            int timeoutMs, std::string& error, int wakeFd, bool* truncated) {
    const auto deadline = deadlineAfter(timeoutMs);
    while (true) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, remainingMs(timeoutMs, deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = "cannot wait for a packet: " + errnoText(errno);
            return ReceiveStatus::Failed;
        }
        if (ready == 0) {
            return ReceiveStatus::TimedOut;
        }
        // Tested before the packet: when both are ready, Woken is returned and the packet stays
        // queued for the next call.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            return ReceiveStatus::Woken;
        }
        packet.resize(maxSize);
        // MSG_TRUNC makes recv return the real length: a packet of 150 bytes with a maxSize of 100
        // gives 150, so it is marked truncated and cut to 100. MSG_DONTWAIT keeps a false
        // readiness report from blocking; EAGAIN goes back to poll.
        const ssize_t got = ::recv(fd, packet.data(), packet.size(), MSG_TRUNC | MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            if (errno == ECONNRESET) {
                packet.clear();
                return ReceiveStatus::Closed;
            }
            error = "cannot receive a packet: " + errnoText(errno);
            packet.clear();
            return ReceiveStatus::Failed;
        }
        // Zero bytes can also be an empty packet, so the hang-up flag decides. Packets still
        // queued when the peer leaves have a length above 0 and are delivered first.
        if (got == 0 && (fds[0].revents & POLLHUP) != 0) {
            packet.clear();
            return ReceiveStatus::Closed;
        }
        if (truncated != nullptr) {
            *truncated = static_cast<std::size_t>(got) > maxSize;
        }
        packet.resize(std::min(static_cast<std::size_t>(got), maxSize));
        return ReceiveStatus::Packet;
    }
}

// Only an interrupted call is repeated. The flags are given anew because an accepted socket does
// not inherit them from the listener.
UniqueFd acceptConnection(int fd) {
    while (true) {
        UniqueFd connection(::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (connection || errno != EINTR) {
            return connection;
        }
    }
}

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!fd_) {
        const int error = errno;
        throw ELocalIpcError("cannot create a wake-up descriptor: " + errnoText(error), error);
    }
}

// Signals add up in the eventfd's counter, which stays readable until drained. A write refused
// because the counter is full loses nothing: the waiter wakes anyway.
void WakeEvent::signal() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd_.get(), &one, sizeof one);
}

// Returns false on an interrupted poll as well as on a time-out; a negative time-out waits without
// limit.
bool WakeEvent::waitFor(int timeoutMs) const {
    pollfd wake{fd_.get(), POLLIN, 0};
    return ::poll(&wake, 1, timeoutMs) > 0;
}

// One read resets the counter to 0 however many signals came, and returns at once when there were
// none.
void WakeEvent::drain() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(fd_.get(), &count, sizeof count);
}

}  // namespace korvane::platform
