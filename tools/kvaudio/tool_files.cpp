#include "tool_files.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/file/file_open_error.h"
#include "voice_commands.h"

namespace korvane::kvaudio {

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path)) {
        const int code = in ? kMmioErrCannotOpen : MmioErrorCodeOfErrno(errno);
        throw ToolError("cannot open \"" + path + "\": " + MmioErrorText(code));
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
    // mkstemp makes the file private; give it the mode of any new file of the user.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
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
