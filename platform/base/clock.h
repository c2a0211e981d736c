// An injectable monotonic millisecond clock and wrap-safe tick arithmetic.
//
// Code that measures time or waits with a time-out takes a `Clock&` (normally
// `steadyClock()`); tests pass a `ManualClock` and move time by hand, so that no test has to
// sleep. Waits go through the clock (`waitUntil`), so that a manual clock can release a
// waiter when it is advanced past the waiter's deadline.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/base/never_destroyed.h"

namespace korvane {

// Milliseconds on a monotonic clock; never goes back.
using Millis = std::uint64_t;
// "Wait without a time-out".
inline constexpr Millis kInfinite = std::numeric_limits<Millis>::max();

class Clock {
  public:
    virtual ~Clock() = default;

    virtual Millis nowMs() const = 0;

    // Waits on `cv` (whose mutex `lock` holds) until `ready()` is true or the clock reaches
    // `deadline` (kInfinite: no deadline). Returns `ready()` at the end, as
    // std::condition_variable::wait_until does with a predicate.
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           Millis deadline, const std::function<bool()>& ready) = 0;

    // The same with a relative time-out; kInfinite waits without one.
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis timeout,
                 const std::function<bool()>& ready) {
        return waitUntil(lock, cv, deadlineAfter(timeout), ready);
    }

    // now + timeout, saturating at kInfinite.
    Millis deadlineAfter(Millis timeout) const {
        const Millis now = nowMs();
        return timeout >= kInfinite - now ? kInfinite : now + timeout;
    }
};

// std::chrono::steady_clock in milliseconds.
class SteadyClock final : public Clock {
  public:
    Millis nowMs() const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis deadline,
                   const std::function<bool()>& ready) override;
};

// The process's steady clock (stateless, so sharing it is safe). Never destroyed: threads
// that still wait on it while the process ends keep a valid clock.
Clock& steadyClock();

// A clock that moves only when told. Thread-safe: waiters on other threads are woken when
// `advance` or `set` moves the time past their deadline.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(Millis start = 0) : now_(start) {}

    Millis nowMs() const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis deadline,
                   const std::function<bool()>& ready) override;

    void advance(Millis ms);
    void set(Millis now);
    // Number of threads currently waiting with a deadline on this clock; lets a test wait
    // until a worker has gone to sleep before it moves the time.
    int waiters() const;

  private:
    void wakeAll();

    mutable std::mutex mutex_;
    Millis now_;
    std::vector<std::condition_variable*> waiting_;
};

// 32-bit tick counts as the CAPI engine and the records keep them (GetTickCount style).
// They wrap after about 49.7 days; the helpers below stay correct across the wrap as long
// as the compared moments lie less than 2^31 ms apart.
using TickCount = std::uint32_t;

inline TickCount tickCountOf(Millis ms) {
    return static_cast<TickCount>(ms);
}

// Milliseconds from `start` to `now`.
inline constexpr std::uint32_t ticksBetween(TickCount start, TickCount now) {
    return now - start;
}

// True once `now` has reached `deadline`.
inline constexpr bool tickReached(TickCount now, TickCount deadline) {
    return static_cast<std::int32_t>(now - deadline) >= 0;
}

// True once `timeout` milliseconds have passed since `start`.
inline constexpr bool tickElapsed(TickCount start, TickCount now, std::uint32_t timeout) {
    return ticksBetween(start, now) >= timeout;
}

// Header-only, so that platform/ can use the clock without linking foundation.

inline Millis SteadyClock::nowMs() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<Millis>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

inline bool SteadyClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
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

inline Clock& steadyClock() {
    static NeverDestroyed<SteadyClock> clock;
    return clock.get();
}

inline Millis ManualClock::nowMs() const {
    std::lock_guard guard(mutex_);
    return now_;
}

inline bool ManualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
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

inline void ManualClock::advance(Millis ms) {
    {
        std::lock_guard guard(mutex_);
        now_ += ms;
    }
    wakeAll();
}

inline void ManualClock::set(Millis now) {
    {
        std::lock_guard guard(mutex_);
        now_ = now;
    }
    wakeAll();
}

inline int ManualClock::waiters() const {
    std::lock_guard guard(mutex_);
    return static_cast<int>(waiting_.size());
}

inline void ManualClock::wakeAll() {
    // Under mutex_, so that no waiter can leave (and destroy its condition variable) while
    // it is being notified.
    std::lock_guard guard(mutex_);
    for (auto* cv : waiting_) {
        cv->notify_all();
    }
}

}  // namespace korvane
