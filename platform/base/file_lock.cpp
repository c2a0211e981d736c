#include "platform/base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvane::platform {

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

IoResult FileLock::lockExclusive(const std::filesystem::path& target, FileLock& out) {
    out.release();
    if (auto made = createFolders(target.parent_path()); !made.ok())
        return made;
    const std::filesystem::path lockPath = target.string() + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return {error,
                "cannot open the lock file \"" + lockPath.string() + "\": " + std::strerror(error)};
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        return {error, "cannot lock \"" + lockPath.string() + "\": " + std::strerror(error)};
    }
    out.fd_ = fd;
    return {};
}

}  // namespace korvane::platform
