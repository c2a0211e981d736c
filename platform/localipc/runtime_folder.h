// The private runtime folder in which the program's local channels live:
// "$XDG_RUNTIME_DIR/korvane/" (or "/tmp/korvane-<uid>/korvane/" when XDG_RUNTIME_DIR is unset
// or not absolute). Every folder made here has mode 0700 and must belong to the user, so
// no other user can reach a socket inside; a peer's uid is checked on top of that.
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/base/private_folder.h"
#include "platform/base/system_failure.h"

namespace korvane::platform {

// A local channel could not be set up or used; the text says what and what to do, the
// number (when the system gave one) why.
class ELocalIpcError : public ESystemFailure {
  public:
    using ESystemFailure::ESystemFailure;
    // The runtime folder (or one below it) cannot be used.
    explicit ELocalIpcError(const EPrivateFolderError& cause)
        : ESystemFailure(cause.what(), cause.Problem().error), folder_(cause.Problem()) {}
    const std::optional<PrivateFolderProblem>& FolderProblem() const { return folder_; }

  private:
    std::optional<PrivateFolderProblem> folder_;
};

// The runtime folder, created (mode 0700) when missing. Throws ELocalIpcError when it
// cannot be made or is not private to the user.
std::filesystem::path runtimeFolder();

// Creates `folder` and its missing parents below `base` with mode 0700, and checks that
// each of them is a real folder (no symbolic link) that belongs to the user and that no
// other user may enter. Throws ELocalIpcError otherwise.
void ensurePrivateFolder(const std::filesystem::path& base, const std::filesystem::path& folder);

// True when the peer of the connected local socket `fd` runs as the same user.
bool peerIsSameUser(int fd);
// The process id of the peer of the connected local socket `fd` (the process that listened,
// for a connecting side); 0 when the system does not say.
pid_t peerProcessId(int fd);

// The socket address of `path`; throws ELocalIpcError when the path is too long for it.
sockaddr_un unixAddress(const std::filesystem::path& path);

// A channel or slot name turned into one file name: refuses names that are empty, "." or
// "..", or hold "/" or a zero byte (ELocalIpcError).
std::string checkedEndpointName(const std::string& name);

// strerror as a std::string.
std::string errnoText(int error);

}  // namespace korvane::platform
