#include "platform/base/private_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace korvane::platform {
namespace {

// "user mallory (uid 1001)", or "uid 1001" for a user without a name.
std::string userText(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return std::string("user \"") + found->pw_name + "\" (uid " + std::to_string(uid) + ")";
    }
    return "uid " + std::to_string(uid);
}

}  // namespace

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
        // Someone else made it first, maybe to read or fake this user's local channels: it is
        // never used, and the user learns whose it is and how to get round it.
        throw EPrivateFolderError(
            "the folder \"" + folder.string() + "\" belongs to " + userText(info.st_uid) +
            ", not to you (" + userText(::geteuid()) +
            "): another user made it first, and the telephone does not use it. Ask that user "
            "or an administrator to remove it, or set XDG_RUNTIME_DIR to a private folder of "
            "yours (such as /run/user/" +
            std::to_string(::geteuid()) + ") and start again");
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        const int error = errno;
        throw EPrivateFolderError("cannot make the folder \"" + folder.string() +
                                  "\" private: " + std::strerror(error));
    }
}

std::optional<mode_t> makeFolderPrivate(const std::filesystem::path& folder, std::string& error) {
    error.clear();
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        (info.st_mode & 0077) == 0) {
        return std::nullopt;
    }
    if (::chmod(folder.c_str(), info.st_mode & 07700) != 0) {
        error =
            "cannot make the folder \"" + folder.string() + "\" private: " + std::strerror(errno);
        return std::nullopt;
    }
    return info.st_mode & 07777;
}

namespace {

// Changes the mode of `path` without following a link that stands there now (a link put in
// an entry's place between the look and the change is left as it is, and so is its target).
bool chmodNotFollowing(const std::filesystem::path& path, mode_t mode) {
    if (::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0) {
        return true;
    }
    if (errno != ENOTSUP && errno != EOPNOTSUPP) {
        return false;
    }
    // A system whose chmod cannot refuse links itself: through a descriptor of the entry.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool changed = ::fchmod(fd, mode) == 0;
    ::close(fd);
    return changed;
}

}  // namespace

std::size_t makeContentsPrivate(const std::filesystem::path& folder, std::string& error) {
    error.clear();
    std::size_t changed = 0;
    std::error_code walking;
    std::filesystem::recursive_directory_iterator it(
        folder, std::filesystem::directory_options::skip_permission_denied, walking);
    for (; !walking && it != std::filesystem::recursive_directory_iterator();
         it.increment(walking)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 ||
            !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) || (info.st_mode & 0077) == 0) {
            continue;
        }
        if (chmodNotFollowing(it->path(), info.st_mode & 07700)) {
            ++changed;
        } else if (error.empty()) {
            error = "cannot make \"" + it->path().string() + "\" private: " + std::strerror(errno);
        }
    }
    return changed;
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
