/*
 * Finds out why a path cannot be read, testing existence, then file type, then permission, so that
 * the first obstacle names the reason.
 */
#include "tools/common/input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/regular_file.h"

namespace korvane::tools {

std::string inputFileProblem(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a readable regular file passes as well.
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? std::string("it does not exist")
                               : std::string("it cannot be examined: ") + std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return "it is " + platform::fileKindText(info.st_mode) + ", not a regular file";
    }
    if (::access(path.c_str(), R_OK) != 0) {
        return std::string("it cannot be read: ") + std::strerror(errno);
    }
    return {};
}

}  // namespace korvane::tools
