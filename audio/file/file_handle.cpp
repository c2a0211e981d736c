/*
 * Owns one file descriptor and opens, writes, patches and closes it. While the open file is one
 * that create made, its path, device and inode are remembered, and removal depends on them.
 * Failures are reported through errno, so the code takes care that its own cleanup does not
 * overwrite it.
 */
#include "audio/file/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/bytes.h"
#include "platform/base/regular_file.h"

namespace korvane {

bool FileHandle::create(const std::string& path) {
    close();
    // Recordings hold what callers said: readable by their owner only.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        // O_EXCL lets the open succeed only for a new file, so its identity may be recorded as
        // ours. If fstat fails, the file stays usable but will not be removed later.
        struct stat st {};
        if (::fstat(fd_, &st) == 0) {
            createdPath_ = path;
            createdDevice_ = st.st_dev;
            createdInode_ = st.st_ino;
        }
        return true;
    }
    // O_EXCL also reports EEXIST for a symbolic link; the second open follows it.
    return errno == EEXIST && openExistingRegular(path);
}

bool FileHandle::openExistingRegular(const std::string& path) {
    // Non-blocking, so that a FIFO without a reader cannot hold the program up.
    fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        if (errno == ENXIO) {  // a FIFO or socket nobody reads
            errno = EISDIR;
        }
        return false;
    }
    // The open carries no O_TRUNC: the file is emptied only after it has proved to be a regular
    // one.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        // Set after close(), which may change errno itself.
        errno = EISDIR;
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    // O_NONBLOCK was wanted for the open alone and is taken off again.
    if (::ftruncate(fd_, 0) != 0 || flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        close();
        errno = err;
        return false;
    }
    return true;
}

void FileHandle::closeAndRemoveIfCreated() {
    // Copied first, because close() forgets the path. The lstat does not follow links, so a link
    // put in the file's place does not match.
    const std::string path = createdPath_;
    const dev_t device = createdDevice_;
    const ino_t inode = createdInode_;
    close();
    struct stat st {};
    if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == device && st.st_ino == inode) {
        ::unlink(path.c_str());
    }
}

platform::IoResult FileHandle::openRead(const std::string& path) {
    close();
    platform::UniqueFd fd;
    platform::IoResult opened = platform::openRegularFile(path, fd);
    fd_ = fd.release();
    return opened;
}

bool FileHandle::write(const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    // The system may take less than asked: of 1000 bytes it may accept 600, and the next pass
    // offers the other 400. After a failure, the part already accepted remains in the file.
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;  // nothing taken and no reason given
            }
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FileHandle::patch(std::uint64_t offset, const void* data, std::size_t size) {
    // pwrite keeps the position, so later writes still append. A partial write counts as failure.
    return ::pwrite(fd_, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool FileHandle::patchLe32(std::uint64_t offset, std::uint32_t value) {
    const std::vector<std::uint8_t> bytes = ByteWriter().u32(value).take();
    return patch(offset, bytes.data(), bytes.size());
}

void FileHandle::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the descriptor as gone, so the destructor or a repeated close cannot close a
        // number that has since been reused.
        fd_ = -1;
    }
    createdPath_.clear();
}

}  // namespace korvane
