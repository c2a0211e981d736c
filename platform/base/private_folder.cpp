#include "platform/base/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace korvane::platform {

void makePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        throw EPrivateFolderError("cannot create the folder \"" + folder.string() +
                                  "\": " + std::strerror(error) +
                                  " (check the permissions of its parent folder)");
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        const int error = errno;
        throw EPrivateFolderError("cannot inspect the folder \"" + folder.string() +
                                  "\": " + std::strerror(error));
    }
    if (!S_ISDIR(info.st_mode)) {
        throw EPrivateFolderError("\"" + folder.string() +
                                  "\" is not a folder (remove it so that it can be made again)");
    }
    if (info.st_uid != ::geteuid()) {
        throw EPrivateFolderError("the folder \"" + folder.string() +
                                  "\" belongs to another user (remove it or set XDG_RUNTIME_DIR)");
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        const int error = errno;
        throw EPrivateFolderError("cannot make the folder \"" + folder.string() +
                                  "\" private: " + std::strerror(error));
    }
}

std::filesystem::path privateRuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        base = "/tmp/korvane-" + std::to_string(::geteuid());
        makePrivateFolder(base);
    }
    const std::filesystem::path folder = base / "korvane";
    makePrivateFolder(folder);
    return folder;
}

}  // namespace korvane::platform
