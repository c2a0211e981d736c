#pragma once
// Time in the simulator: one monotonic millisecond clock and a queue of timers on it. The
// server runs the queue from its poll loop on the steady clock; tests give it a clock of
// their own and advance it by hand.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace isdnsim {

using TimerId = std::uint64_t;

class TimerQueue {
  public:
    using Clock = std::function<std::int64_t()>;
    using Callback = std::function<void()>;

    explicit TimerQueue(Clock clock) : clock_(std::move(clock)) {}

    std::int64_t now() const { return clock_(); }
    TimerId at(std::int64_t when, Callback callback);
    TimerId after(std::int64_t delay, Callback callback) {
        return at(now() + delay, std::move(callback));
    }
    void cancel(TimerId id);

    // The earliest deadline, or nothing when no timer is set.
    std::optional<std::int64_t> nextDeadline() const;
    // Runs every timer whose deadline has come, earliest first (equal deadlines in the order
    // they were set). A callback may set or cancel timers.
    void runDue();

  private:
    struct Key {
        std::int64_t when;
        TimerId id;
        bool operator<(const Key& other) const {
            return when != other.when ? when < other.when : id < other.id;
        }
    };
    Clock clock_;
    TimerId nextId_ = 1;
    std::map<Key, Callback> timers_;
    std::map<TimerId, std::int64_t> deadlines_;
};

// The timers of one owner: cancelled together when the owner goes, so that no callback can
// reach an object that no longer exists.
class TimerGroup {
  public:
    explicit TimerGroup(TimerQueue& queue) : queue_(queue) {}
    TimerGroup(const TimerGroup&) = delete;
    TimerGroup& operator=(const TimerGroup&) = delete;
    ~TimerGroup() { cancelAll(); }

    TimerId after(std::int64_t delay, TimerQueue::Callback callback);
    TimerId at(std::int64_t when, TimerQueue::Callback callback);
    void cancel(TimerId id);
    void cancelAll();
    std::int64_t now() const { return queue_.now(); }
    TimerQueue& queue() { return queue_; }

  private:
    TimerQueue& queue_;
    std::set<TimerId> ids_;
};

}  // namespace isdnsim
