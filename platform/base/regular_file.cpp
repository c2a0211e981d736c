/*
 * Opens paths that may hold anything and hands out a descriptor only once fstat on it has shown a
 * regular file. Both open functions empty `out` first, open without blocking, pass the descriptor
 * through acceptRegular and fill `out` as their last step, so a failed call leaves it empty. When
 * the open itself fails, openFailure looks at the path again, only to choose the refusal.
 * Appending builds on the open for writing and on writeAllTo.
 */
#include "platform/base/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace korvane::platform {
namespace {

// Not blocking in the open itself (a FIFO waits there for its other end), never becoming the
// controlling terminal, not inherited by programs started later.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// An open that failed: a path that names no regular file is refused as such (a socket and a
// FIFO without a reader fail with ENXIO before any check could run).
IoResult openFailure(int error, const char* what, const std::filesystem::path& path) {
    struct stat st {};
    // A loop of links among the parent folders gives ELOOP too, but there lstat fails as well, and
    // the plain system error is reported. `error` carries the errno of the open, which these calls
    // may overwrite.
    if (error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return linkNotFollowed(path);
    }
    if (error != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return notRegularFile(path, st.st_mode);
    }
    return ioFailure(error, what, path);
}

// Checks the opened file and makes its descriptor blocking again.
IoResult acceptRegular(const std::filesystem::path& path, UniqueFd& fd, struct stat* info) {
    // Asks the descriptor, not the path, so the file checked is the file opened even if the path
    // is replaced in between.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return ioFailure(errno, "cannot examine", path);
    }
    if (!S_ISREG(st.st_mode)) {
        fd.reset();
        return notRegularFile(path, st.st_mode);
    }
    // F_SETFL replaces the status flags as a whole, so they are read first and only O_NONBLOCK is
    // taken out; an append open must keep its O_APPEND.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Built before the reset, because closing may change errno.
        const IoResult failed = ioFailure(errno, "cannot prepare", path);
        fd.reset();
        return failed;
    }
    if (info != nullptr) {
        *info = st;
    }
    return {};
}

}  // namespace

std::string fileKindText(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO (named pipe)";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISREG(mode)) {
        return "a regular file";
    }
    return "not a regular file";
}

IoResult notRegularFile(const std::filesystem::path& path, mode_t mode) {
    std::string text = "\"" + path.string() + "\" is " + fileKindText(mode) +
                       ", not a regular file: it is neither read nor written (remove it or put "
                       "the right file in its place)";
    return {S_ISDIR(mode) ? EISDIR : kNotRegularFile, std::move(text), IoStep::NotRegular,
            path.string()};
}

IoResult linkNotFollowed(const std::filesystem::path& path) {
    // A link to a device or a FIFO is refused as what it leads to.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return notRegularFile(path, st.st_mode);
    }
    // A link whose target is missing gets here too, since stat fails on it; its target can still
    // be read and named. If reading fails, the text just leaves the target out.
    std::error_code unreadable;
    const std::filesystem::path target = std::filesystem::read_symlink(path, unreadable);
    std::string text = "\"" + path.string() + "\" is a symbolic link";
    if (!unreadable) {
        text += " to \"" + target.string() + "\"";
    }
    text +=
        ": it is not written through, and its target is left as it is (put the file "
        "itself in its place)";
    return {ELOOP, std::move(text), IoStep::Link, path.string()};
}

IoResult openRegularFile(const std::filesystem::path& path, UniqueFd& out, struct stat* info) {
    out.reset();
    // A FIFO without a writer opens at once for reading, so acceptRegular refuses it, not the
    // open.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | kOpenFlags));
    if (!fd) {
        return openFailure(errno, "cannot open", path);
    }
    if (IoResult accepted = acceptRegular(path, fd, info); !accepted.ok()) {
        return accepted;
    }
    out = std::move(fd);
    return {};
}

IoResult openRegularFileForWriting(const std::filesystem::path& path, WriteMode mode,
                                   mode_t newFileMode, UniqueFd& out, Links links) {
    out.reset();
    const int how =
        (mode == WriteMode::Append ? O_APPEND : 0) | (links == Links::Refuse ? O_NOFOLLOW : 0);
    // Under Links::Follow, a link to a missing file makes O_CREAT create that target. The umask
    // can take bits from newFileMode.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | how | kOpenFlags, newFileMode));
    if (!fd) {
        return openFailure(errno, "cannot open", path);
    }
    if (IoResult accepted = acceptRegular(path, fd, nullptr); !accepted.ok()) {
        return accepted;
    }
    // Emptied only once it is known to be a regular file.
    if (mode == WriteMode::Truncate && ::ftruncate(fd.get(), 0) != 0) {
        return ioFailure(errno, "cannot empty", path);
    }
    out = std::move(fd);
    return {};
}

// One write may take only part: after 4 of 10 bytes, the loop goes on with the other 6. Empty
// input succeeds without a write.
bool writeAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // No progress without an error would loop forever, and errno would hold nothing useful for
        // the caller's message.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

IoResult appendToRegularFile(const std::filesystem::path& path, std::string_view bytes,
                             mode_t newFileMode, Links links) {
    UniqueFd fd;
    if (IoResult opened =
            openRegularFileForWriting(path, WriteMode::Append, newFileMode, fd, links);
        !opened.ok()) {
        return opened;
    }
    // Bytes written before a failure stay in the file.
    if (!writeAllTo(fd.get(), bytes)) {
        return ioFailure(errno, "cannot write", path);
    }
    // Closed by hand because some file systems report a failed write only at close, and a
    // destructor could not return that. release gives up ownership first, so the descriptor is not
    // closed twice.
    if (::close(fd.release()) != 0) {
        return ioFailure(errno, "cannot write", path);
    }
    return {};
}

}  // namespace korvane::platform
