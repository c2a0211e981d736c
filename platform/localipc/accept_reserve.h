// AcceptReserve: a descriptor kept aside for taking a connection when the process has no
// other left.
//
// Accepting a connection needs a descriptor. At the process's limit a pending connection
// cannot be taken: poll() reports it again at once, the listener spins, and the party that
// connected (a second start handing over its command line) waits in vain. The reserve, an
// open /dev/null, is given up for the connection and opened again once a descriptor is free.
#pragma once

#include "platform/base/unique_fd.h"

namespace korvane::platform {

class AcceptReserve {
  public:
    // How long a starved listener leaves its socket out of poll() before it looks again.
    static constexpr int kStarvedPauseMs = 100;

    // Opens the reserve; without one (no descriptor left already) it is opened at the first
    // replenish() that finds one.
    AcceptReserve();

    // Accepts one pending connection on the listening `listenFd`, with the reserve's
    // descriptor when no other is left. Invalid when none is pending, or when not even the
    // reserve was left (then starved() is true until a descriptor is free again).
    UniqueFd accept(int listenFd);

    // Opens the reserve again where it was given up, when a descriptor is free.
    void replenish();

    // The last accept() found a connection it could not take: no descriptor, no reserve.
    // A listener then waits a while before it looks again, instead of spinning.
    bool starved() const { return starved_; }

  private:
    UniqueFd reserve_;
    bool starved_ = false;
};

}  // namespace korvane::platform
