/*
 * Replaces a file by writing a temporary one beside it, syncing it and renaming it over the
 * target. Results are errno values, 0 for success, and the first error skips the remaining write,
 * sync and rename steps.
 */
#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files/file_descriptor.h"

namespace korvane::platform {
namespace {

int writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        // Without this a write that makes no progress would loop forever.
        if (written == 0) {
            return EIO;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// The mask can only be read by setting it, hence the second call to restore it. Mask 022 gives
// 0644.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int replaceFileContent(const std::string& path, std::string_view content) {
    // Renaming onto a symbolic link would replace the link itself, so it is resolved first.
    std::string target = path;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    struct stat info {};
    const mode_t mode = ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : newFileMode();
    std::string temp = target + ".tmp-XXXXXX";
    FileDescriptor file(::mkostemp(temp.data(), O_CLOEXEC));
    if (file.get() < 0) {
        return errno;
    }
    // mkostemp creates the file with mode 0600.
    int error = ::fchmod(file.get(), mode) == 0 ? 0 : errno;
    if (error == 0) {
        error = writeAll(file.get(), content);
    }
    // The data must be on disk before the rename exposes it.
    if (error == 0 && ::fsync(file.get()) != 0) {
        error = errno;
    }
    // Closes in every case but keeps an earlier error.
    if (!file.close() && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    // Make the rename itself durable.
    FileDescriptor folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
    return 0;
}

}  // namespace korvane::platform
