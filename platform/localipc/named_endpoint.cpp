#include "platform/localipc/named_endpoint.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/localipc/runtime_folder.h"

namespace korvane::platform {
namespace {

std::filesystem::path lockPathOf(const std::filesystem::path& path) {
    return path.string() + ".lock";
}

UniqueFd openLock(const std::filesystem::path& path, int flags) {
    const auto lockPath = lockPathOf(path);
    UniqueFd fd(::open(lockPath.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd && errno != ENOENT) {
        const int error = errno;
        throw ELocalIpcError(
            "cannot open the lock file \"" + lockPath.string() + "\": " + errnoText(error), error);
    }
    return fd;
}

// Takes `operation` (LOCK_EX or LOCK_SH) without waiting; false when someone else holds a
// conflicting lock.
bool tryLock(int fd, int operation, const std::filesystem::path& path) {
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno == EWOULDBLOCK) {
            return false;
        }
        const int error = errno;
        throw ELocalIpcError(
            "cannot lock \"" + lockPathOf(path).string() + "\": " + errnoText(error), error);
    }
    return true;
}

}  // namespace

NamedEndpoint& NamedEndpoint::operator=(NamedEndpoint&& other) noexcept {
    if (this != &other) {
        release();
        lock_ = std::move(other.lock_);
        socket_ = std::move(other.socket_);
        path_ = std::move(other.path_);
    }
    return *this;
}

NamedEndpoint::Claim NamedEndpoint::claim(const std::filesystem::path& path, int type) {
    release();
    const sockaddr_un address = unixAddress(path);
    UniqueFd lock = openLock(path, O_RDWR | O_CREAT);
    // `isHeld` takes a shared lock for an instant; a few retries keep such a probe from
    // passing for a holder.
    bool locked = tryLock(lock.get(), LOCK_EX, path);
    for (int retry = 0; !locked && retry < 5; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        locked = tryLock(lock.get(), LOCK_EX, path);
    }
    if (!locked) {
        return Claim::InUse;
    }
    // The lock is ours, so a socket file at the path is a leftover of a process that died.
    ::unlink(path.c_str());
    UniqueFd socket(::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) {
        const int error = errno;
        throw ELocalIpcError(
            "cannot create a local socket for \"" + path.string() + "\": " + errnoText(error),
            error);
    }
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        throw ELocalIpcError(
            "cannot bind the local socket \"" + path.string() + "\": " + errnoText(error), error);
    }
    if (type != SOCK_DGRAM && ::listen(socket.get(), 8) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw ELocalIpcError(
            "cannot listen on the local socket \"" + path.string() + "\": " + errnoText(error),
            error);
    }
    lock_ = std::move(lock);
    socket_ = std::move(socket);
    path_ = path;
    return Claim::Claimed;
}

void NamedEndpoint::release() {
    if (socket_) {
        // Removed while the lock is still held, so no newer holder's socket is touched.
        ::unlink(path_.c_str());
        socket_.reset();
    }
    lock_.reset();
    path_.clear();
}

bool NamedEndpoint::isHeld(const std::filesystem::path& path) {
    UniqueFd lock = openLock(path, O_RDONLY);
    if (!lock) {
        return false;
    }
    return !tryLock(lock.get(), LOCK_SH, path);
}

}  // namespace korvane::platform
