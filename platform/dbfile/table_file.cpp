#include "platform/dbfile/table_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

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

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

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
    std::string target = path;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    mode_t mode = 0644;
    if (struct stat info{}; ::stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    }
    std::vector<char> temp(target.begin(), target.end());
    const std::string_view suffix = ".tmp-XXXXXX";
    temp.insert(temp.end(), suffix.begin(), suffix.end());
    temp.push_back('\0');
    FileDescriptor file(::mkostemp(temp.data(), O_CLOEXEC));
    if (file.get() < 0) {
        return kDbFileCannotSave;
    }
    const bool written =
        ::fchmod(file.get(), mode) == 0 && writeAll(file.get(), text) && ::fsync(file.get()) == 0;
    if (!file.close() || !written || ::rename(temp.data(), target.c_str()) != 0) {
        ::unlink(temp.data());
        return kDbFileCannotSave;
    }
    return kDbFileOk;
}

}  // namespace korvane::platform
