/*
 * Tests whether a path can be written before a tool starts its work, and words the error message.
 * An existing file is only asked for its permission and stays untouched; for a new one the folder
 * is checked first, then the file is created and removed as a trial.
 */
#include "tools/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace korvane::tools {

std::string outputFileProblem(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) {
        return "no file name was given";
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return "it is a folder";
        }
        if (::access(path.c_str(), W_OK) != 0) {
            return std::strerror(errno);
        }
        return {};
    }
    // A bare name such as "out.wav" has no parent path, and stat would fail on an empty one, so
    // the current folder stands in.
    const fs::path folder =
        fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) {
        return "the folder \"" + folder.string() + "\" does not exist";
    }
    if (!S_ISDIR(folderInfo.st_mode)) {
        return "\"" + folder.string() + "\" is not a folder";
    }
    // Creating it is the only sure test (read-only file systems, quotas, ACLs); it is
    // removed at once, since this process made it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes the open fail when the name has been taken since the stat, so the unlink below
    // is reached only after this call created a file.
    if (fd < 0) {
        return std::strerror(errno);
    }
    ::close(fd);
    ::unlink(path.c_str());
    return {};
}

std::string outputFileMessage(const std::string& path, const std::string& problem) {
    return "cannot write \"" + path + "\": " + problem;
}

}  // namespace korvane::tools
