/*
 * Carries single messages between processes of one user over Unix datagram sockets. Reader and
 * writers turn the slot id into a path with the same function, so they meet at one socket file.
 * The reader makes the folders, claims the name and switches on sender credentials before it
 * reads; each read then checks the sender's user id and passes over foreign messages. None of the
 * socket calls wait: an empty queue gives the reader nothing, and a full one gives the writer a
 * failure.
 */
#include "platform/localipc/mailslot_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base/unique_fd.h"
#include "platform/localipc/runtime_folder.h"

namespace korvane::platform {

std::filesystem::path mailslotPath(std::string_view slotId) {
    std::filesystem::path path = runtimeFolder() / "mailslot";
    std::size_t start = 0;
    while (true) {
        const std::size_t end = slotId.find('\\', start);
        // With "a\b" the first pass takes "a" (end 1, next start 2) and the second takes "b",
        // where no backslash is left. An empty id or a trailing backslash yields an empty part and
        // throws.
        const std::string part(
            slotId.substr(start, end == std::string_view::npos ? end : end - start));
        // The length 2 keeps the NUL in the search set; inside a part it would cut the path short
        // in system calls, and a slash would add a folder level.
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of(std::string("/\0", 2)) != std::string::npos) {
            throw ELocalIpcError("\"" + std::string(slotId) +
                                 "\" is no valid mailslot id (its parts between backslashes must "
                                 "not be empty, \".\" or \"..\", nor hold \"/\")");
        }
        path /= part;
        if (end == std::string_view::npos) {
            return path;
        }
        start = end + 1;
    }
}

MailslotServer::MailslotServer(std::string_view slotId) {
    const auto path = mailslotPath(slotId);
    const auto runtime = runtimeFolder();
    // Must come before the claim, which creates its lock file and socket in this folder.
    ensurePrivateFolder(runtime, path.parent_path());
    if (endpoint_.claim(path, SOCK_DGRAM) != NamedEndpoint::Claim::Claimed) {
        throw ELocalIpcError("the mailslot \"" + std::string(slotId) +
                                 "\" is read by another process already (\"" + path.string() +
                                 "\")",
                             EADDRINUSE);
    }
    // Makes the kernel attach the sender's credentials to what arrives; readMessage() drops a
    // message that carries none.
    const int on = 1;
    if (::setsockopt(endpoint_.fd(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        const int error = errno;
        throw ELocalIpcError("cannot ask for the senders' credentials on \"" + path.string() +
                                 "\": " + errnoText(error),
                             error);
    }
}

std::optional<std::size_t> MailslotServer::nextMessageSize() {
    while (true) {
        // Peeking leaves the message queued, and MSG_TRUNC reports its full length despite the
        // zero-byte buffer. A waiting empty message gives 0, not nothing.
        const ssize_t size =
            ::recv(endpoint_.fd(), nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (size >= 0) {
            return static_cast<std::size_t>(size);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN) {
            return std::nullopt;
        }
        const int error = errno;
        throw ELocalIpcError(
            "cannot look at the mailslot \"" + path().string() + "\": " + errnoText(error), error);
    }
}

std::optional<std::size_t> MailslotServer::readMessage(std::span<std::uint8_t> buffer) {
    while (true) {
        iovec part{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        // Built anew on each pass, since recvmsg() overwrites the control length.
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(endpoint_.fd(), &header, MSG_DONTWAIT | MSG_TRUNC);
        if (size < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                return std::nullopt;
            }
            const int error = errno;
            throw ELocalIpcError(
                "cannot read the mailslot \"" + path().string() + "\": " + errnoText(error), error);
        }
        bool sameUser = false;
        for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr;
             item = CMSG_NXTHDR(&header, item)) {
            if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(item), sizeof credentials);
                sameUser = credentials.uid == ::geteuid();
            }
        }
        if (!sameUser) {
            continue;  // not ours to act on
        }
        return static_cast<std::size_t>(size);
    }
}

MailslotWrite writeMailslot(std::string_view slotId, std::span<const std::uint8_t> message) {
    const auto path = mailslotPath(slotId);
    const sockaddr_un address = unixAddress(path);
    UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        const int error = errno;
        throw ELocalIpcError("cannot create a local socket: " + errnoText(error), error);
    }
    MailslotWrite result;
    while (true) {
        const ssize_t sent = ::sendto(socket.get(), message.data(), message.size(), MSG_DONTWAIT,
                                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent == static_cast<ssize_t>(message.size())) {
            result.status = MailslotWrite::Status::Written;
            return result;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // errno means something only after a negative return; a short count is reported as a
        // message that is too large.
        const int error = sent < 0 ? errno : EMSGSIZE;
        // ENOENT means there is no socket file at the path, ECONNREFUSED that one is left but its
        // reader is gone.
        result.status = error == ENOENT || error == ECONNREFUSED ? MailslotWrite::Status::NoReader
                                                                 : MailslotWrite::Status::Failed;
        result.error = errnoText(error);
        return result;
    }
}

}  // namespace korvane::platform
