// A socket bound to a path in the runtime folder and held by one process at a time.
//
// The holder keeps an exclusive lock on "<path>.lock" for as long as it holds the name. The
// lock dies with its process, so a socket file left behind by a process that was killed is
// recognised as stale and replaced by the next claimant, while a live holder can never be
// displaced. Whether a name is held can be asked without connecting (`isHeld`).
#pragma once

#include <filesystem>

#include "platform/base/unique_fd.h"

namespace korvane::platform {

class NamedEndpoint {
  public:
    enum class Claim {
        Claimed,  // this object now holds the name; fd() is bound (and listening for a
                  // connection-oriented type)
        InUse,    // a live process holds it
    };

    NamedEndpoint() = default;
    ~NamedEndpoint() { release(); }
    NamedEndpoint(NamedEndpoint&&) noexcept = default;
    NamedEndpoint& operator=(NamedEndpoint&& other) noexcept;
    NamedEndpoint(const NamedEndpoint&) = delete;
    NamedEndpoint& operator=(const NamedEndpoint&) = delete;

    // Claims `path` (its folder must exist and be private) with a new socket of `type`
    // (SOCK_SEQPACKET or SOCK_DGRAM, non-blocking, close-on-exec). Throws ELocalIpcError
    // when the system refuses.
    Claim claim(const std::filesystem::path& path, int type);
    // Removes the socket file and gives the name up.
    void release();

    bool held() const { return socket_.valid(); }
    int fd() const { return socket_.get(); }
    const std::filesystem::path& path() const { return path_; }

    // True while a live process holds `path`.
    static bool isHeld(const std::filesystem::path& path);

  private:
    UniqueFd lock_;
    UniqueFd socket_;
    std::filesystem::path path_;
};

}  // namespace korvane::platform
