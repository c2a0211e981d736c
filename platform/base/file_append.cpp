/*
 * Extends a file in place, guided by a FileMark the caller keeps between calls. markFile records
 * device, inode and length; readBeyondMark fetches what was added after that point, and
 * appendAtMark writes there and moves the mark on. Both open the path first and compare the mark
 * with fstat of the open descriptor, so the file checked is the file read or written, even if the
 * path is renamed meanwhile. A mark changes only when a call succeeds.
 */
#include "platform/base/file_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base/unique_fd.h"

namespace korvane::platform {
namespace {

bool sameFile(const struct stat& status, const FileMark& mark) {
    return status.st_dev == mark.device && status.st_ino == mark.inode &&
           static_cast<std::uint64_t>(status.st_size) == mark.size;
}

// Repeats pwrite until nothing is left, since one call may take only part: of 10 bytes at offset
// 100 with 4 taken, the other 6 go to 104. On false, errno is still that of the failed write, and
// earlier parts may already be in the file.
bool writeAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

}  // namespace

IoResult markFile(const std::filesystem::path& path, FileMark& mark) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return ioFailure(errno, "cannot look at", path);
    }
    mark = FileMark{status.st_dev, status.st_ino, static_cast<std::uint64_t>(status.st_size)};
    return {};
}

IoResult readBeyondMark(const std::filesystem::path& path, const FileMark& mark,
                        std::size_t maxBytes, std::vector<std::uint8_t>& out, FileMark& now) {
    out.clear();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        if (errno == ELOOP) {
            return {ESTALE, "\"" + path.string() + "\" is a symbolic link now"};
        }
        return ioFailure(errno, "cannot open", path);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return ioFailure(errno, "cannot look at", path);
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // The size test also protects the unsigned subtractions below, which would wrap to a huge
    // count for a file shorter than its mark.
    if (!S_ISREG(status.st_mode) || status.st_dev != mark.device || status.st_ino != mark.inode ||
        size < mark.size) {
        return {ESTALE, "\"" + path.string() + "\" is another file now, or shorter than it was"};
    }
    if (size - mark.size > maxBytes) {
        return {EFBIG, "\"" + path.string() + "\" grew by " + std::to_string(size - mark.size) +
                           " bytes, more than the " + std::to_string(maxBytes) + " allowed"};
    }
    // The length seen by fstat fixes how much is read: mark 100 and size 150 give 50 bytes. Bytes
    // appended during the read are left out of `now` too, so the next call finds them.
    out.resize(static_cast<std::size_t>(size - mark.size));
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t n = ::pread(fd.get(), out.data() + filled, out.size() - filled,
                                  static_cast<off_t>(mark.size + filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before the length fstat gave. pread sets no errno for that, so
        // EIO stands in, and the partly filled buffer is emptied.
        if (n <= 0) {
            const IoResult failed = ioFailure(n < 0 ? errno : EIO, "cannot read", path);
            out.clear();
            return failed;
        }
        filled += static_cast<std::size_t>(n);
    }
    now = FileMark{status.st_dev, status.st_ino, size};
    return {};
}

IoResult appendAtMark(const std::filesystem::path& path, FileMark& mark, std::string_view content) {
    // Never waits: a FIFO put in the file's place (it fails the mark below) holds nothing up.
    // Never follows a link put in the file's place either: that is another file.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd && errno == ELOOP) {
        return {ESTALE,
                "\"" + path.string() + "\" is a symbolic link now, not the file last written"};
    }
    if (!fd) {
        return ioFailure(errno, "cannot open", path);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return ioFailure(errno, "cannot look at", path);
    }
    if (!sameFile(status, mark)) {
        std::string text = "\"" + path.string() + "\" is not as it was last written";
        text += " (" + std::to_string(status.st_size) + " bytes, " + std::to_string(mark.size) +
                " expected, or another file)";
        return {ESTALE, std::move(text)};
    }
    const auto end = static_cast<off_t>(mark.size);
    if (!writeAllAt(fd.get(), content, end) || ::fdatasync(fd.get()) != 0) {
        // Kept before the clean-up, whose own calls may overwrite errno.
        const int error = errno;
        // What reached the file would shift every record written after it: it goes again.
        if (::ftruncate(fd.get(), end) == 0) {
            ::fdatasync(fd.get());
        }
        return ioFailure(error, "cannot append to", path);
    }
    // Moved only once the data is flushed, so the next append expects the new length: mark 100
    // plus 20 bytes gives 120.
    mark.size += content.size();
    return {};
}

}  // namespace korvane::platform
