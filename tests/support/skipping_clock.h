// The steady clock, with jumps a test asks for: time passes as usual for the threads and
// loops of a real run, and a test moves it on by a minute where a call has to have lasted
// that long, without waiting for it. Waits run on the steady clock.
#pragma once

#include <atomic>

#include "platform/base/clock.h"

namespace korvane::testing {

class SkippingClock final : public Clock {
  public:
    Millis nowMs() const override { return steadyClock().nowMs() + skipped_.load(); }
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis deadline,
                   const std::function<bool()>& ready) override {
        const Millis skipped = skipped_.load();
        const Millis steadyDeadline =
            deadline == kInfinite ? kInfinite : (deadline > skipped ? deadline - skipped : 0);
        return steadyClock().waitUntil(lock, cv, steadyDeadline, ready);
    }
    // Moves the time on by `ms` at once.
    void skip(Millis ms) { skipped_ += ms; }

  private:
    std::atomic<Millis> skipped_{0};
};

}  // namespace korvane::testing
