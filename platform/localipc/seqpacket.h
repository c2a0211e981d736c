// Connected packet sockets (SOCK_SEQPACKET) between processes of one user: connecting with a
// time-out and a peer check, and sending and receiving one packet with a time-out.
//
// Time-outs are real time (poll); they keep a hung peer from freezing the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/base/unique_fd.h"

namespace korvane::platform {

struct ConnectResult {
    enum class Status {
        Connected,
        NoEndpoint,  // nobody listens at the path
        WrongPeer,   // the listener runs as another user
        TimedOut,    // the listener did not accept in time
        Failed,      // any other system failure; `error` says which
    };
    Status status = Status::Failed;
    UniqueFd fd;
    std::string error;
};

// Connects to the packet socket at `path` (non-blocking, close-on-exec) within `timeoutMs`
// and checks that its owner is the same user.
ConnectResult connectSeqPacket(const std::filesystem::path& path, int timeoutMs);

// Sends one packet; false (with `error` set) when the peer refused it or has gone.
bool sendPacket(int fd, std::span<const std::uint8_t> packet, std::string& error);

enum class ReceiveStatus {
    Packet,    // `packet` holds one packet, cut to `maxSize` bytes
    Closed,    // the peer has gone
    TimedOut,  // nothing came within the time-out
    Woken,     // `wakeFd` became readable first (it is not drained)
    Failed,    // a system failure; `error` says which
};

// Waits up to `timeoutMs` (negative: no limit) for one packet on `fd`. `wakeFd`, when not
// negative, ends the wait early. A packet longer than `maxSize` is cut (its rest is lost);
// `truncated` (when given) tells.
ReceiveStatus receivePacket(int fd, std::vector<std::uint8_t>& packet, std::size_t maxSize,
                            int timeoutMs, std::string& error, int wakeFd = -1,
                            bool* truncated = nullptr);

// Accepts one pending connection on the listening `fd` (non-blocking result); an invalid
// UniqueFd when none is pending.
UniqueFd acceptConnection(int fd);

// An eventfd that wakes waits in other threads.
class WakeEvent {
  public:
    WakeEvent();
    void signal() const;
    void drain() const;
    // Waits up to `timeoutMs` for a signal (left for drain()); true when one came.
    bool waitFor(int timeoutMs) const;
    int fd() const { return fd_.get(); }

  private:
    UniqueFd fd_;
};

}  // namespace korvane::platform
