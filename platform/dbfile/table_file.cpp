#include "platform/dbfile/table_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/base/atomic_file.h"
#include "platform/dbfile/delimited_table.h"

namespace korvane::platform {

namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

}  // namespace

std::int32_t readTableFile(const std::string& path, std::string& text) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return errno == ENOENT || errno == ENOTDIR ? kDbFileNotFound : kDbFileCannotOpen;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return kDbFileIoError;
    }
    if (!S_ISREG(info.st_mode)) {
        return kDbFileCannotOpen;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return kDbFileIoError;
        }
        if (got == 0) {
            break;
        }
        if (content.size() + static_cast<std::size_t>(got) > kMaxTableFileBytes) {
            return kDbFileNoMemory;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    text = std::move(content);
    return kDbFileOk;
}

std::int32_t writeTableFile(const std::string& path, std::string_view text) {
    return replaceFileKeepingMode(path, text, 0644).ok() ? kDbFileOk : kDbFileCannotSave;
}

}  // namespace korvane::platform
