/*
 * Collects a download in a temp file and moves it over the target in one step. The constructor
 * opens the temp file, Write appends blocks and Commit finishes. file_ is non-null only while
 * writing is possible, and tempPath_ is non-empty while a temp file may need removing; the
 * destructor goes by these two.
 */
#include "platform/http/download_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane::platform {

DownloadFile::DownloadFile(std::string target) : target_(std::move(target)) {
    std::string pattern = target_ + ".part-XXXXXX";
    // mkostemp overwrites the six X's in pattern with the name it chose, so pattern must be a
    // writable copy.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot create the download file \"" + pattern + "\"", errno);
        return;
    }
    tempPath_ = pattern;
    ::fchmod(fd, 0644);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        Fail("cannot write the download file \"" + tempPath_ + "\"", errno);
        ::close(fd);
    }
}

DownloadFile::~DownloadFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
    }
}

void DownloadFile::Fail(const std::string& what, int error) {
    error_ = what + ": " + std::strerror(error);
}

bool DownloadFile::Write(std::string_view bytes) {
    if (file_ == nullptr) {
        return false;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        Fail("cannot write the download file \"" + tempPath_ + "\"", errno);
        return false;
    }
    return true;
}

bool DownloadFile::Commit() {
    if (file_ == nullptr) {
        return false;
    }
    std::FILE* file = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    // Kept now because fclose may change errno; fclose runs even after a failed flush, since it
    // also releases the stream.
    const int flushError = errno;
    if (std::fclose(file) != 0 || !flushed) {
        Fail("cannot write the download file \"" + tempPath_ + "\"", flushed ? errno : flushError);
        return false;
    }
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        Fail("cannot put the download in place as \"" + target_ + "\"", errno);
        return false;
    }
    // The temp name is gone after the rename; clearing it stops the destructor from unlinking that
    // name.
    tempPath_.clear();
    return true;
}

}  // namespace korvane::platform
