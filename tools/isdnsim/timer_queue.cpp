#include "tools/isdnsim/timer_queue.h"

namespace isdnsim {

TimerId TimerQueue::at(std::int64_t when, Callback callback) {
    const TimerId id = nextId_++;
    timers_.emplace(Key{when, id}, std::move(callback));
    deadlines_.emplace(id, when);
    return id;
}

void TimerQueue::cancel(TimerId id) {
    const auto it = deadlines_.find(id);
    if (it == deadlines_.end()) {
        return;
    }
    timers_.erase(Key{it->second, id});
    deadlines_.erase(it);
}

std::optional<std::int64_t> TimerQueue::nextDeadline() const {
    if (timers_.empty()) {
        return std::nullopt;
    }
    return timers_.begin()->first.when;
}

void TimerQueue::runDue() {
    const std::int64_t limit = now();
    while (!timers_.empty() && timers_.begin()->first.when <= limit) {
        auto node = timers_.extract(timers_.begin());
        deadlines_.erase(node.key().id);
        node.mapped()();
    }
}

TimerId TimerGroup::after(std::int64_t delay, TimerQueue::Callback callback) {
    return at(queue_.now() + delay, std::move(callback));
}

TimerId TimerGroup::at(std::int64_t when, TimerQueue::Callback callback) {
    // The id is only known once the timer is set, so the wrapper looks it up through a
    // shared cell to drop itself from the group when it fires.
    auto cell = std::make_shared<TimerId>(0);
    const TimerId id = queue_.at(when, [this, cell, cb = std::move(callback)] {
        ids_.erase(*cell);
        cb();
    });
    *cell = id;
    ids_.insert(id);
    return id;
}

void TimerGroup::cancel(TimerId id) {
    if (ids_.erase(id) != 0) {
        queue_.cancel(id);
    }
}

void TimerGroup::cancelAll() {
    for (const TimerId id : ids_) {
        queue_.cancel(id);
    }
    ids_.clear();
}

}  // namespace isdnsim
