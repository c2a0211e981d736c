// The targets that asked for a kind of news (the windows registered with the language
// switch or the daemon), in registration order, each once.
//
// Handles are never reused, so a listed handle is a weak reference: a target that has gone
// is dropped the next time something is sent or posted to the list, and never receives
// anything. Use a list from one thread; targets may add or remove themselves (or others)
// while they handle a broadcast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/msg/message.h"

namespace korvane::platform {

class TargetList {
  public:
    // False when the handle is listed already (or is 0).
    bool add(TargetHandle target);
    // False when it was not listed.
    bool remove(TargetHandle target);
    bool contains(TargetHandle target) const;
    std::size_t size() const { return targets_.size(); }
    const std::vector<TargetHandle>& targets() const { return targets_; }

    // Sends to one listed target; when it has gone, it is dropped (NoTarget).
    SendResult send(TargetHandle target, std::uint32_t msg, WParam wParam = 0, LParam lParam = 0);
    // Sends to every target listed when the broadcast starts, in order, skipping those
    // removed meanwhile; returns how many handled it.
    std::size_t sendToAll(std::uint32_t msg, WParam wParam = 0, LParam lParam = 0);
    // Posts to every listed target; returns how many posts were queued.
    std::size_t postToAll(std::uint32_t msg, WParam wParam = 0, LParam lParam = 0);

  private:
    std::vector<TargetHandle> targets_;
};

}  // namespace korvane::platform
