/*
 * Gives the local sockets their folder, their addresses and the check of who is at the other end.
 * Folder errors are rethrown as ELocalIpcError, so callers need to catch one type only. Peer
 * identity comes from the kernel's record for the connected socket, not from anything the peer
 * sends.
 */
#include "platform/localipc/runtime_folder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/base/private_folder.h"

namespace korvane::platform {
namespace {

// The private-folder checks, with the local channels' error type.
template <typename Action>
auto asLocalIpc(Action action) {
    try {
        return action();
    } catch (const EPrivateFolderError& e) {
        throw ELocalIpcError(e);
    }
}

void makePrivate(const std::filesystem::path& folder) {
    asLocalIpc([&] {
        makePrivateFolder(folder);
        return 0;
    });
}

// Who runs the peer of the connected local socket `fd`, as the kernel recorded it at the
// connect; nothing when it cannot say.
std::optional<ucred> peerCredentials(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return std::nullopt;
    }
    return credentials;
}

}  // namespace

std::string errnoText(int error) {
    return std::strerror(error);
}

std::filesystem::path runtimeFolder() {
    return asLocalIpc([] { return privateRuntimeFolder(); });
}

void ensurePrivateFolder(const std::filesystem::path& base, const std::filesystem::path& folder) {
    // Compares the text of the paths only: for base "/r", "/r/a/b" gives "a/b", while "/s" gives
    // "../s" and is refused. The base itself gives ".", which the loop skips.
    const auto relative = folder.lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..") {
        throw ELocalIpcError("the folder \"" + folder.string() + "\" does not lie below \"" +
                             base.string() + "\"");
    }
    // Parents come first, so "a/b" makes "/r/a" and then "/r/a/b" private; the base is taken as it
    // is.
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
    const auto credentials = peerCredentials(fd);
    // A peer whose credentials cannot be read counts as another user.
    return credentials && credentials->uid == ::geteuid();
}

pid_t peerProcessId(int fd) {
    const auto credentials = peerCredentials(fd);
    // 0 tells the caller that the peer is unknown.
    return credentials ? credentials->pid : 0;
}

sockaddr_un unixAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The >= keeps one byte for the closing NUL, which the zeroed struct supplies: with the
    // 108-byte sun_path of Linux, 107 bytes fit and 108 throw.
    if (text.size() >= sizeof address.sun_path) {
        throw ELocalIpcError("the socket path \"" + text + "\" is longer than " +
                             std::to_string(sizeof address.sun_path - 1) +
                             " bytes (choose a shorter XDG_RUNTIME_DIR or name)");
    }
    std::memcpy(address.sun_path, text.data(), text.size());
    return address;
}

std::string checkedEndpointName(const std::string& name) {
    // Callers append the name to a folder, so it must stay a single path component that cannot
    // lead elsewhere.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        throw ELocalIpcError("\"" + name +
                             "\" cannot name a local channel (it must not be empty, \".\" or "
                             "\"..\", nor hold \"/\")");
    }
    return name;
}

}  // namespace korvane::platform
