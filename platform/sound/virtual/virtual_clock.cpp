/*
 * Gives the virtual devices their time in microseconds and, in manual pacing, pushes each step to
 * the attached followers. Streams attach when they open and detach when they are destroyed, both
 * under the mutex that advance() holds throughout.
 */
#include "platform/sound/virtual/virtual_clock.h"

#include <algorithm>

namespace korvane::platform::sound {

VirtualClock::VirtualClock(VirtualPacing pacing)
    : pacing_(pacing), epoch_(std::chrono::steady_clock::now()) {}

uint64_t VirtualClock::nowUs() const {
    switch (pacing_) {
        case VirtualPacing::RealTime:
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now() - epoch_)
                                             .count());
        case VirtualPacing::Manual:
            return manualNowUs_.load();
        case VirtualPacing::Instant:
            break;
    }
    return 0;
}

std::chrono::steady_clock::time_point VirtualClock::realTimeOf(uint64_t us) const {
    return epoch_ + std::chrono::microseconds(us);
}

// A follower must not attach or detach from inside catchUp, as followersMutex_ is already held
// there.
void VirtualClock::advance(std::chrono::microseconds step) {
    if (pacing_ != VirtualPacing::Manual || step.count() <= 0) {
        return;
    }
    // Followers are caught up under the lock so that none can go away meanwhile.
    std::lock_guard lock(followersMutex_);
    // The new time is stored before anyone is told, because followers read nowUs() for themselves.
    // From 5000, a step of 2000 passes 7000 to each catchUp.
    const uint64_t now = manualNowUs_ += static_cast<uint64_t>(step.count());
    for (Follower* follower : followers_) {
        follower->catchUp(now);
    }
}

void VirtualClock::attach(Follower* follower) {
    std::lock_guard lock(followersMutex_);
    followers_.push_back(follower);
}

void VirtualClock::detach(Follower* follower) {
    std::lock_guard lock(followersMutex_);
    followers_.erase(std::remove(followers_.begin(), followers_.end(), follower), followers_.end());
}

}  // namespace korvane::platform::sound
