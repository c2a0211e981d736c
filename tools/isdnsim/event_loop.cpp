/*
 * Each turn copies the watch table into a pollfd array, waits for a descriptor or the next timer,
 * then calls ready handlers, due timers and hooks in that order. run() tests the stop flag only
 * between turns, so a turn in which stop() is called still finishes.
 */
#include "tools/isdnsim/event_loop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace isdnsim {

std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

EventLoop::EventLoop() : timers_(steadyMilliseconds) {}

void EventLoop::watch(int fd, short events, Handler handler) {
    watches_[fd] = Watch{events, std::move(handler)};
}

void EventLoop::setEvents(int fd, short events) {
    const auto it = watches_.find(fd);
    if (it != watches_.end()) {
        it->second.events = events;
    }
}

void EventLoop::unwatch(int fd) {
    watches_.erase(fd);
}

void EventLoop::run() {
    while (!stopped_) {
        turn();
    }
}

void EventLoop::turn() {
    std::vector<pollfd> fds;
    fds.reserve(watches_.size());
    for (const auto& [fd, w] : watches_) {
        fds.push_back(pollfd{fd, w.events, 0});
    }
    int waitMs = 1000;
    if (const auto next = timers_.nextDeadline()) {
        // Clamped to 0..1000: an overdue timer gives 0, because a negative timeout would make
        // poll() wait without limit.
        waitMs = static_cast<int>(
            std::max<std::int64_t>(0, std::min<std::int64_t>(*next - timers_.now(), 1000)));
    }
    const int ready = ::poll(fds.data(), fds.size(), waitMs);
    // An interrupted wait leaves every revents at 0, so the turn goes on to timers and hooks.
    if (ready < 0 && errno != EINTR) {
        throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
    }
    for (const pollfd& p : fds) {
        if (p.revents == 0) {
            continue;
        }
        const auto it = watches_.find(p.fd);  // an earlier handler may have removed it
        if (it != watches_.end()) {
            // Called through a copy, since a handler that unwatches its own descriptor destroys
            // the stored one.
            Handler handler = it->second.handler;
            handler(p.revents);
        }
    }
    timers_.runDue();
    for (auto& hook : hooks_) {
        hook();
    }
}

}  // namespace isdnsim
