#include "tool_files.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "audio/file/file_open_error.h"
#include "platform/base/atomic_file.h"
#include "voice_commands.h"

namespace korvane::kvaudio {
namespace {

// Raw A-law or PCM sides of a recording: an hour of stereo PCM is about 110 MB.
constexpr std::size_t kMaxInputFileBytes = std::size_t{1} << 30;

// The tool's error for a file that could not be opened or read whole.
[[noreturn]] void throwReadError(const std::string& path, const platform::IoResult& read) {
    if (read.error == ENOENT || read.error == EACCES || read.error == EPERM) {
        throw ToolError("cannot open \"" + path +
                        "\": " + MmioErrorText(MmioErrorCodeOfErrno(read.error)));
    }
    throw ToolError(read.detail);  // names the file: too large, a FIFO, a device, ...
}

}  // namespace

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (const platform::IoResult read = platform::readWholeFile(path, kMaxInputFileBytes, bytes);
        !read.ok()) {
        throwReadError(path, read);
    }
    return bytes;
}

void openInPieces(const std::string& path, std::size_t maxBytes, platform::FileInPieces& in) {
    if (const platform::IoResult opened = in.open(path, maxBytes); !opened.ok()) {
        throwReadError(path, opened);
    }
}

void readPiece(platform::FileInPieces& in, std::vector<std::uint8_t>& out, std::size_t bytes) {
    if (const platform::IoResult read = in.readMore(out, bytes); !read.ok()) {
        throw ToolError(read.detail);
    }
}

void writeThroughTemporary(const std::string& target,
                           const std::function<bool(const std::string& temporary)>& write) {
    const std::filesystem::path path(target);
    std::string pattern =
        (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw ToolError("cannot create \"" + target + "\": " + std::strerror(errno));
    }
    // mkstemp makes the file readable by its owner only, as sound of a call or of the user
    // stays whatever the umask: it keeps that mode, also in place of an older file.
    ::close(fd);
    bool ok = false;
    try {
        ok = write(pattern);
    } catch (...) {
        std::remove(pattern.c_str());
        throw;
    }
    if (!ok) {
        std::remove(pattern.c_str());
        throw ToolError("cannot write \"" + target + "\" (is the disk full?)");
    }
    if (std::rename(pattern.c_str(), target.c_str()) != 0) {
        const int err = errno;
        std::remove(pattern.c_str());
        throw ToolError("cannot create \"" + target + "\": " + std::strerror(err));
    }
}

bool pathTaken(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

void removeUnfinished(const std::string& path, bool takenBefore) {
    std::error_code ignored;
    if (!takenBefore &&
        std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored))) {
        std::filesystem::remove(path, ignored);
    }
}

}  // namespace korvane::kvaudio
