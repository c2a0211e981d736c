#include "foundation/clock.h"

#include <algorithm>
#include <chrono>

namespace korvane {

Millis SteadyClock::nowMs() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<Millis>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

bool SteadyClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            Millis deadline, const std::function<bool()>& ready) {
    if (deadline == kInfinite) {
        cv.wait(lock, ready);
        return true;
    }
    const Millis now = nowMs();
    if (deadline <= now) {
        return ready();
    }
    return cv.wait_for(lock, std::chrono::milliseconds(deadline - now), ready);
}

Clock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

Millis ManualClock::nowMs() const {
    std::lock_guard guard(mutex_);
    return now_;
}

bool ManualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            Millis deadline, const std::function<bool()>& ready) {
    {
        std::lock_guard guard(mutex_);
        waiting_.push_back(&cv);
    }
    bool result = false;
    while (true) {
        if (ready()) {
            result = true;
            break;
        }
        if (nowMs() >= deadline) {
            break;
        }
        // The waiter's own notifications wake it at once; a time change is announced by
        // wakeAll() without the waiter's mutex, so a short real-time bound closes the gap
        // in which such a notification could be missed.
        cv.wait_for(lock, std::chrono::milliseconds(5));
    }
    std::lock_guard guard(mutex_);
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &cv));
    return result;
}

void ManualClock::advance(Millis ms) {
    {
        std::lock_guard guard(mutex_);
        now_ += ms;
    }
    wakeAll();
}

void ManualClock::set(Millis now) {
    {
        std::lock_guard guard(mutex_);
        now_ = now;
    }
    wakeAll();
}

int ManualClock::waiters() const {
    std::lock_guard guard(mutex_);
    return static_cast<int>(waiting_.size());
}

void ManualClock::wakeAll() {
    // Under mutex_, so that no waiter can leave (and destroy its condition variable) while
    // it is being notified.
    std::lock_guard guard(mutex_);
    for (auto* cv : waiting_) {
        cv->notify_all();
    }
}

}  // namespace korvane
