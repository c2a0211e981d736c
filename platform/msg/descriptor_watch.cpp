// Descriptors a message loop watches for reading: the waits that include them, and the
// handlers that run once they are readable.
#include <poll.h>

#include <algorithm>
#include <climits>

#include "platform/msg/loop_core.h"
#include "platform/msg/message_loop.h"

namespace korvane::platform {

bool LoopCore::workWaitingLocked() const {
    return quitRequested || timersChanged || !sends.empty() || !posts.empty();
}

bool LoopCore::pollForWork(std::unique_lock<std::mutex>& lock, Millis deadline) {
    if (workWaitingLocked()) {
        return false;  // the descriptors are looked at when the work is handled
    }
    // The wake-up descriptor first: every queued send, post, quit and timer change makes it
    // readable while it exists, so nothing that arrives after the lock is let go is missed.
    // A descriptor looked at in every turn is left out: the deadline includes its next look.
    std::vector<pollfd>& fds = pollSet;
    std::vector<std::uint64_t>& ids = pollSetIds;
    fds.assign(1, {wakeFd, POLLIN, 0});
    ids.clear();
    for (const Watch& watch : watches) {
        if (!watch.eachTurn) {
            fds.push_back({watch.fd, POLLIN, 0});
            ids.push_back(watch.id);
        }
    }
    lock.unlock();
    int timeout = -1;
    if (deadline != kInfinite) {
        const Millis now = clock.nowMs();
        timeout = deadline <= now ? 0 : static_cast<int>(std::min<Millis>(deadline - now, INT_MAX));
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);  // EINTR: a turn for nothing
    lock.lock();
    if (ready > 0) {
        markReady(fds, ids, 1);
    }
    return true;
}

void LoopCore::checkDescriptors(bool waitLooked) {
    std::unique_lock lock(waiter->mutex);
    std::vector<pollfd>& fds = pollSet;
    std::vector<std::uint64_t>& ids = pollSetIds;
    fds.clear();
    ids.clear();
    bool eachTurn = false;
    for (const Watch& watch : watches) {
        if (watch.eachTurn || !waitLooked) {
            fds.push_back({watch.fd, POLLIN, 0});
            ids.push_back(watch.id);
            eachTurn = eachTurn || watch.eachTurn;
        }
    }
    if (fds.empty()) {
        return;
    }
    lock.unlock();
    const int ready = ::poll(fds.data(), fds.size(), 0);
    const Millis now = eachTurn ? clock.nowMs() : 0;
    lock.lock();
    if (ready > 0) {
        markReady(fds, ids, 0);
    }
    if (!eachTurn) {
        return;
    }
    bool returned = false;
    for (Watch& watch : watches) {
        if (watch.eachTurn) {
            watch.lastChecked = now;
            if (now >= watch.eachTurnUntil) {
                watch.eachTurn = false;
                returned = true;
            }
        }
    }
    lock.unlock();
    if (returned) {
        noteWatchesChanged();
    }
}

Millis LoopCore::nextEachTurnCheckLocked() const {
    Millis next = kInfinite;
    for (const Watch& watch : watches) {
        if (watch.eachTurn) {
            next = std::min(next, watch.lastChecked + watch.checkEveryMs);
        }
    }
    return next;
}

void LoopCore::markReady(const std::vector<pollfd>& fds, const std::vector<std::uint64_t>& ids,
                         std::size_t first) {
    for (std::size_t i = first; i < fds.size(); ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        for (Watch& watch : watches) {
            if (watch.id == ids[i - first]) {
                watch.ready = true;
                watch.seenReadableAt = workCount;
            }
        }
    }
}

int LoopCore::runReadyWatches() {
    int handled = 0;
    while (true) {
        std::shared_ptr<std::function<void()>> handler;
        {
            std::lock_guard guard(waiter->mutex);
            // Looked up afresh for each: a handler may end any watch, its own included.
            const auto it = std::find_if(watches.begin(), watches.end(),
                                         [](const Watch& watch) { return watch.ready; });
            if (it == watches.end()) {
                return handled;
            }
            it->ready = false;
            it->readableForCertain = it->seenReadableAt == workCount;
            it->seenReadableAt = 0;
            ++workCount;
            handler = it->onReadable;
        }
        (*handler)();
        ++handled;
        handled += serveSends();
    }
}

void LoopCore::tellWatchesChanged() {
    std::function<void()> changed;
    {
        std::lock_guard guard(waiter->mutex);
        if (!watchesChangedPending || !watchesChanged) {
            return;
        }
        watchesChangedPending = false;
        changed = watchesChanged;
    }
    changed();
}

void LoopCore::noteWatchesChanged() {
    {
        std::lock_guard guard(waiter->mutex);
        watchesChangedPending = true;
        if (std::this_thread::get_id() != thread) {
            signalLocked();  // the loop's thread tells its embedding loop on its next turn
            waiter->cv.notify_all();
            return;
        }
    }
    tellWatchesChanged();
}

void DescriptorWatch::lookEachTurn(Millis forMs, Millis checkEveryMs) {
    const auto core = core_.lock();
    if (!core) {
        return;
    }
    const Millis now = core->clock.nowMs();
    bool left = false;
    {
        std::lock_guard guard(core->waiter->mutex);
        for (Watch& watch : core->watches) {
            if (watch.id != id_) {
                continue;
            }
            watch.eachTurnUntil = now + forMs;
            watch.checkEveryMs = std::max<Millis>(checkEveryMs, 1);
            if (!watch.eachTurn) {
                // A wait going on meanwhile still includes the descriptor: it may only wake
                // earlier than needed.
                watch.eachTurn = true;
                watch.lastChecked = now;
                left = true;
            }
        }
        if (left) {
            // An embedding loop must ask nextTimerDelay() again, for the next look.
            core->timersChanged = true;
            core->signalLocked();
            core->waiter->cv.notify_all();
        }
    }
    if (left) {
        core->noteWatchesChanged();
    }
}

void DescriptorWatch::wakeOnReadable() {
    const auto core = core_.lock();
    if (!core) {
        return;
    }
    bool returned = false;
    {
        std::lock_guard guard(core->waiter->mutex);
        for (Watch& watch : core->watches) {
            if (watch.id == id_ && watch.eachTurn) {
                watch.eachTurn = false;
                returned = true;
            }
        }
        if (returned && std::this_thread::get_id() != core->thread) {
            core->timersChanged = true;  // a waiting run() must wait again, with the descriptor
            core->signalLocked();
            core->waiter->cv.notify_all();
        }
    }
    if (returned) {
        core->noteWatchesChanged();
    }
}

bool DescriptorWatch::readableForCertain() const {
    const auto core = core_.lock();
    if (!core) {
        return false;
    }
    std::lock_guard guard(core->waiter->mutex);
    return std::any_of(core->watches.begin(), core->watches.end(), [&](const Watch& watch) {
        return watch.id == id_ && watch.readableForCertain;
    });
}

bool DescriptorWatch::lookedAtEachTurn() const {
    const auto core = core_.lock();
    if (!core) {
        return false;
    }
    std::lock_guard guard(core->waiter->mutex);
    return std::any_of(core->watches.begin(), core->watches.end(),
                       [&](const Watch& watch) { return watch.id == id_ && watch.eachTurn; });
}

DescriptorWatch::~DescriptorWatch() {
    const auto core = core_.lock();
    if (!core) {
        return;
    }
    {
        std::lock_guard guard(core->waiter->mutex);
        std::erase_if(core->watches, [&](const Watch& watch) { return watch.id == id_; });
    }
    core->noteWatchesChanged();
}

std::unique_ptr<DescriptorWatch> MessageLoop::watchDescriptor(int fd,
                                                              std::function<void()> onReadable) {
    core_->embedWakeFd();  // the waits that watch descriptors are woken through it
    std::uint64_t id = 0;
    {
        std::lock_guard guard(core_->waiter->mutex);
        id = ++core_->lastWatchId;
        core_->watches.push_back(
            {id, fd, std::make_shared<std::function<void()>>(std::move(onReadable)), false});
        if (!isLoopThread()) {
            core_->timersChanged = true;  // a waiting run() must wait again, with the descriptor
            core_->signalLocked();
            core_->waiter->cv.notify_all();
        }
    }
    core_->noteWatchesChanged();
    return std::make_unique<DescriptorWatch>(core_, id);
}

std::vector<int> MessageLoop::watchedDescriptors() const {
    std::lock_guard guard(core_->waiter->mutex);
    std::vector<int> fds;
    for (const Watch& watch : core_->watches) {
        if (!watch.eachTurn) {
            fds.push_back(watch.fd);
        }
    }
    return fds;
}

void MessageLoop::setWatchesChangedHandler(std::function<void()> changed) {
    std::lock_guard guard(core_->waiter->mutex);
    core_->watchesChanged = std::move(changed);
}

void MessageLoop::descriptorReadable(int fd) {
    std::lock_guard guard(core_->waiter->mutex);
    for (Watch& watch : core_->watches) {
        if (watch.fd == fd) {
            watch.ready = true;
            watch.seenReadableAt = 0;  // reported when it was readable, not necessarily now
        }
    }
}

}  // namespace korvane::platform
