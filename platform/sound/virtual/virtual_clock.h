#pragma once
// The time base of the virtual sound devices. Instant: every buffer is done as soon as it is
// queued. RealTime: a buffer takes as long as it would on a sound card. Manual: time stands
// still until a test moves it on with advance(), which returns only after every device on
// this clock has handed back what fell due.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace korvane::platform::sound {

enum class VirtualPacing { Instant, RealTime, Manual };

class VirtualClock {
  public:
    // What a device does when the clock has moved on: hand back the buffers that are due,
    // and return once it has.
    class Follower {
      public:
        virtual void catchUp(uint64_t nowUs) = 0;

      protected:
        ~Follower() = default;
    };

    explicit VirtualClock(VirtualPacing pacing);

    VirtualPacing pacing() const { return pacing_; }
    // Microseconds since the clock was made (RealTime) or advanced so far (Manual); 0 for
    // Instant.
    uint64_t nowUs() const;
    // The steady-clock point of a clock time (RealTime).
    std::chrono::steady_clock::time_point realTimeOf(uint64_t us) const;

    // Manual only (ignored otherwise).
    void advance(std::chrono::microseconds step);

    void attach(Follower* follower);
    void detach(Follower* follower);

  private:
    const VirtualPacing pacing_;
    const std::chrono::steady_clock::time_point epoch_;
    std::atomic<uint64_t> manualNowUs_{0};
    std::mutex followersMutex_;
    std::vector<Follower*> followers_;
};

}  // namespace korvane::platform::sound
