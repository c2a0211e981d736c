#include "platform/localipc/runtime_folder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvane::platform {
namespace {

// Makes one folder (mode 0700) unless it exists, then checks that it is private.
void makePrivate(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        throw ELocalIpcError("cannot create the folder \"" + folder.string() + "\": " +
                             errnoText(error) + " (check the permissions of its parent folder)");
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        const int error = errno;
        throw ELocalIpcError("cannot inspect the folder \"" + folder.string() +
                             "\": " + errnoText(error));
    }
    if (!S_ISDIR(info.st_mode)) {
        throw ELocalIpcError("\"" + folder.string() +
                             "\" is not a folder (remove it so that it can be made again)");
    }
    if (info.st_uid != ::geteuid()) {
        throw ELocalIpcError("the folder \"" + folder.string() +
                             "\" belongs to another user (remove it or set XDG_RUNTIME_DIR)");
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        const int error = errno;
        throw ELocalIpcError("cannot make the folder \"" + folder.string() +
                             "\" private: " + errnoText(error));
    }
}

}  // namespace

std::string errnoText(int error) {
    return std::strerror(error);
}

std::filesystem::path runtimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        base = "/tmp/korvane-" + std::to_string(::geteuid());
        makePrivate(base);
    }
    const std::filesystem::path folder = base / "korvane";
    makePrivate(folder);
    return folder;
}

void ensurePrivateFolder(const std::filesystem::path& base, const std::filesystem::path& folder) {
    const auto relative = folder.lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..") {
        throw ELocalIpcError("the folder \"" + folder.string() + "\" does not lie below \"" +
                             base.string() + "\"");
    }
    std::filesystem::path current = base;
    for (const auto& part : relative) {
        if (part == ".") {
            continue;
        }
        current /= part;
        makePrivate(current);
    }
}

bool peerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::geteuid();
}

sockaddr_un unixAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) {
        throw ELocalIpcError("the socket path \"" + text + "\" is longer than " +
                             std::to_string(sizeof address.sun_path - 1) +
                             " bytes (choose a shorter XDG_RUNTIME_DIR or name)");
    }
    std::memcpy(address.sun_path, text.data(), text.size());
    return address;
}

std::string checkedEndpointName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        throw ELocalIpcError("\"" + name +
                             "\" cannot name a local channel (it must not be empty, \".\" or "
                             "\"..\", nor hold \"/\")");
    }
    return name;
}

}  // namespace korvane::platform
