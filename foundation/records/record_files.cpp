#include "foundation/records/record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace korvane {
namespace {

std::string quoted(const std::string& fileName) {
    return "\"" + fileName + "\"";
}

[[noreturn]] void fail(const std::string& what, const std::string& fileName, int error,
                       const std::string& advice) {
    throw ERecordStoreError(what + " " + quoted(fileName) + ": " + std::strerror(error) + " (" +
                            advice + ")");
}

// Closes a file descriptor when it goes out of scope.
class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a write error may show only here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

void writeAll(int fd, const RecordBytes& bytes, const std::string& tempName) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write", tempName, errno,
                 "the old file is kept; free disk space or choose another data folder");
        }
        done += static_cast<std::size_t>(n);
    }
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

RecordBytes ReadTableFile(const std::string& fileName) {
    FileHandle file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        fail("cannot open", fileName, errno, "check the path and the file's permissions");
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        fail("cannot read", fileName, errno, "check the file's permissions");
    }
    if (!S_ISREG(info.st_mode)) {
        throw ERecordStoreError("cannot read " + quoted(fileName) +
                                ": not a regular file (name a table file)");
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxTableFileSize) {
        throw ERecordStoreError("cannot read " + quoted(fileName) + ": " +
                                std::to_string(info.st_size) +
                                " bytes is larger than any table file can be (is it the "
                                "right file?)");
    }
    RecordBytes bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot read", fileName, errno, "check the disk and the file's permissions");
        }
        if (n == 0) {
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxTableFileSize) {
            throw ERecordStoreError("cannot read " + quoted(fileName) +
                                    ": the file grows while it is read (is it the right file?)");
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

void WriteTableFile(const std::string& fileName, const RecordBytes& bytes) {
    namespace fs = std::filesystem;
    const fs::path target(fileName);
    std::string tempName = fileName + ".XXXXXX";
    FileHandle file(::mkstemp(tempName.data()));
    if (file.get() < 0) {
        fail("cannot create a temporary file for", fileName, errno,
             "the old file is kept; check that the folder exists and is writable");
    }
    // Removes the temporary file unless it has become the target.
    struct TempGuard {
        std::string name;
        bool keep = false;
        ~TempGuard() {
            if (!keep) {
                ::unlink(name.c_str());
            }
        }
    } guard{tempName};

    struct stat old {};
    const mode_t mode = ::stat(fileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    if (::fchmod(file.get(), mode) != 0) {
        fail("cannot set the mode of", tempName, errno, "the old file is kept");
    }
    writeAll(file.get(), bytes, tempName);
    if (::fsync(file.get()) != 0) {
        fail("cannot flush", tempName, errno,
             "the old file is kept; free disk space or check the disk");
    }
    if (!file.close()) {
        fail("cannot close", tempName, errno,
             "the old file is kept; free disk space or check the disk");
    }
    if (::rename(tempName.c_str(), fileName.c_str()) != 0) {
        fail("cannot replace", fileName, errno,
             "the old file is kept; check the folder's permissions");
    }
    guard.keep = true;
    // Make the rename itself durable.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
}

}  // namespace korvane
