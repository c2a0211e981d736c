/*
 * Sends command lines one at a time over a Unix stream socket and copies the reply lines of each
 * to the output, up to a closing ok or error line, before the next command goes out. One receive
 * buffer lasts over the whole exchange, so a reply may arrive in pieces or several lines at once.
 * The first failure ends the run, and the return value tells what kind it was.
 */
#include "tools/isdnsim/control_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace isdnsim {
namespace {

// The limit starts anew at each poll, so it bounds the silence between two reads and not the
// length of a whole reply.
constexpr int kReplyTimeoutMs = 10 * 60 * 1000;  // "wait" commands take their own time-out

// Owns the descriptor, so that the early returns of sendControlLines close the socket too; a copy
// would close it twice.
class Connection {
  public:
    explicit Connection(int fd) : fd_(fd) {}
    ~Connection() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// A stream socket may take fewer bytes than offered, so done marks how far the text has gone; an
// interrupted write is repeated from there.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A line such as "okay" does not end a reply: ok must stand alone or have a space after it.
bool isLastLine(const std::string& line) {
    return line == "ok" || line.rfind("ok ", 0) == 0 || line.rfind("error", 0) == 0;
}

}  // namespace

int sendControlLines(const std::string& path, const std::vector<std::string>& lines,
                     std::ostream& out, std::ostream& errors) {
    sockaddr_un address{};
    // The path needs room for its closing zero octet, which the memcpy below copies too.
    if (path.size() >= sizeof address.sun_path) {
        errors << "isdnsim: the control socket path \"" << path << "\" is too long\n";
        return 3;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Connection socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0 ||
        ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        errors << "isdnsim: no simulator listens on \"" << path << "\": " << std::strerror(errno)
               << "\n";
        return 3;
    }
    std::string pending;
    for (const std::string& line : lines) {
        if (!writeAll(socket.fd(), line + "\n")) {
            errors << "isdnsim: the simulator closed the control socket\n";
            return 3;
        }
        while (true) {
            // Buffered lines come first, because poll does not report bytes that were already read
            // from the socket.
            const auto end = pending.find('\n');
            if (end != std::string::npos) {
                const std::string reply = pending.substr(0, end);
                pending.erase(0, end + 1);
                out << reply << "\n";
                if (isLastLine(reply)) {
                    if (reply.rfind("error", 0) == 0) {
                        return 1;
                    }
                    break;
                }
                continue;
            }
            pollfd readable{socket.fd(), POLLIN, 0};
            if (::poll(&readable, 1, kReplyTimeoutMs) <= 0) {
                errors << "isdnsim: no reply to \"" << line << "\"\n";
                return 3;
            }
            char buffer[4096];
            const ssize_t n = ::read(socket.fd(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                errors << "isdnsim: the simulator closed the control socket before it replied to \""
                       << line << "\" (a socket of another user is refused)\n";
                return 3;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }
    return 0;
}

}  // namespace isdnsim
