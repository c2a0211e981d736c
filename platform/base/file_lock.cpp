/*
 * Serialises savers through flock on a companion file whose path is derived from the target's.
 * lockExclusive makes the folders, opens that file, waits for the lock and hands the descriptor to
 * a FileLock, its only owner; -1 means nothing is held. Releasing leaves the lock file in place,
 * so later callers lock the same one.
 */
#include "platform/base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/base/private_folder.h"

namespace korvane::platform {

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // Without this test a self-move would release the lock it is meant to keep.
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

std::filesystem::path FileLock::lockPathOf(const std::filesystem::path& target) {
    std::error_code ec;
    // Resolves links and dots in the part that exists, so different spellings of one path lead to
    // one lock; the target itself need not exist yet.
    std::filesystem::path full = std::filesystem::weakly_canonical(target, ec);
    if (ec) {
        full = std::filesystem::absolute(target, ec);
    }
    // FNV-1a over the whole path: one name per file, short enough for any path.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : full.string()) {
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    // The name only keeps the lock file recognisable; the hash tells apart equal names in
    // different folders. At most 100 + 1 + 16 + 5 = 122 bytes result.
    const std::string name = target.filename().string().substr(0, 100);
    return privateRuntimeFolder() / "locks" / (name + "-" + digits + ".lock");
}

IoResult FileLock::lockExclusive(const std::filesystem::path& target, FileLock& out) {
    // Released before waiting: flock treats a second open of the same file as a rival, so a caller
    // still holding this target's lock in `out` would wait for itself forever.
    out.release();
    if (auto made = createFolders(target.parent_path()); !made.ok())
        return made;
    std::filesystem::path lockPath;
    try {
        lockPath = lockPathOf(target);
        makePrivateFolder(lockPath.parent_path());
    } catch (const EPrivateFolderError& e) {
        // A folder of another user has no error number of its own: it is not ours to use.
        const int error = e.Problem().error != 0 ? e.Problem().error : EACCES;
        return {error,
                std::string("cannot make the lock of \"") + target.string() + "\": " + e.what(),
                IoStep::Lock, target.string()};
    }
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return {error,
                "cannot open the lock file \"" + lockPath.string() + "\": " + std::strerror(error),
                IoStep::Lock, lockPath.string()};
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        return {error, "cannot lock \"" + lockPath.string() + "\": " + std::strerror(error),
                IoStep::Lock, lockPath.string()};
    }
    out.fd_ = fd;
    return {};
}

}  // namespace korvane::platform
