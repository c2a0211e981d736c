/*
 * Runs one thread's queues of sends, posts and timers, and its watched descriptors. Work is added
 * to the LoopCore under its waiter's mutex, which wakes the loop through the condition variable
 * and, once an embedding loop has asked for one, an eventfd. run() and waitAndProcess() alternate
 * a wait with a turn of handleWaiting(), which empties the eventfd before it looks at the queues,
 * then takes sends, ready descriptors, posts and due timers in that order. Target procedures run
 * with the mutex released, because they may queue work, set timers or destroy targets themselves.
 */
#include "platform/msg/message_loop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/base/thread_slot.h"
#include "platform/msg/loop_core.h"

namespace korvane::platform {
namespace {

// The loop core of each thread that made a loop. Not a thread_local weak_ptr: every thread
// that sends asks for it, and the first look at such a thread_local registers its destructor,
// which ends the process when memory is short at that moment.
ThreadSlot<std::weak_ptr<LoopCore>>& coreSlot() {
    static ThreadSlot<std::weak_ptr<LoopCore>> slot;
    return slot;
}
// Set and cleared together with the core slot; current() reads it only when currentCore() finds a
// core.
thread_local MessageLoop* tlsLoop = nullptr;

// Waits (lock on the loop's mutex held) until work arrives, quit is asked, the timers
// change or `deadline` passes (or a watched descriptor is readable). True when the wait
// looked at the watched descriptors.
bool waitForWork(LoopCore& core, std::unique_lock<std::mutex>& lock, Millis deadline) {
    if (!core.watches.empty()) {
        const bool polled = core.pollForWork(lock, deadline);
        // Cleared under the lock: the callers work out a new deadline from the timers before they
        // wait again.
        core.timersChanged = false;
        return polled;
    }
    core.clock.waitUntil(lock, core.waiter->cv, deadline, [&] {
        return core.quitRequested || core.timersChanged || !core.sends.empty() ||
               !core.posts.empty();
    });
    core.timersChanged = false;
    return true;  // none watched
}

}  // namespace

std::shared_ptr<LoopCore> currentCore() {
    const auto* held = coreSlot().find();
    if (held == nullptr) {
        return nullptr;
    }
    auto core = held->lock();
    // The slot holds the core weakly, so a loop that has gone yields null here.
    return core && core->thread == std::this_thread::get_id() ? core : nullptr;
}

void setCurrentCore(const std::shared_ptr<LoopCore>& core) {
    if (core) {
        coreSlot().get() = core;
    } else {
        coreSlot().reset();
    }
}

LoopCore::LoopCore(Clock& c) : clock(c) {}

LoopCore::~LoopCore() {
    if (wakeFd >= 0) {
        ::close(wakeFd);
    }
}

int LoopCore::embedWakeFd() {
    std::lock_guard guard(waiter->mutex);
    if (wakeFd < 0) {
        // On failure wakeFd is -1 again, so a later call tries anew. The lock makes concurrent
        // first callers share one descriptor.
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot create the message loop's wake-up descriptor");
        }
        if (quitRequested || timersChanged || !sends.empty() || !posts.empty()) {
            signalLocked();  // what waits already must be seen by the embedding loop
        }
    }
    return wakeFd;
}

void LoopCore::signal() const {
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) is still readable, which is all that matters.
    [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
}

void LoopCore::signalLocked() {
    // Ten posts before the next drainSignal() make one write: the first sets the flag and the
    // other nine find it set.
    if (!signalled && wakeFd >= 0) {
        signalled = true;
        signal();
    }
}

void LoopCore::drainSignal() {
    std::lock_guard guard(waiter->mutex);
    if (!signalled) {
        return;  // not readable: a turn with nothing signalled makes no system call
    }
    std::uint64_t count = 0;
    // One read resets the eventfd's counter to zero, however many writes it holds. The flag
    // changes under the same lock, so a send queued after this signals again.
    [[maybe_unused]] const auto read = ::read(wakeFd, &count, sizeof count);
    signalled = false;
}

bool LoopCore::enqueueSend(const std::shared_ptr<SendRequest>& request) {
    {
        std::lock_guard guard(waiter->mutex);
        if (closed) {
            return false;
        }
        // Checked and queued under one lock: shutdown() either finds the request in the queue and
        // cancels it, or has closed the loop and the request is refused. None is left behind with
        // a sender waiting.
        sends.push_back(request);
        signalLocked();
    }
    waiter->cv.notify_all();
    return true;
}

bool LoopCore::enqueuePost(Posted posted) {
    {
        std::lock_guard guard(waiter->mutex);
        if (closed) {
            return false;
        }
        posts.push_back(std::move(posted));
        signalLocked();
    }
    waiter->cv.notify_all();
    return true;
}

int LoopCore::serveSends() {
    int served = 0;
    // Goes on until the queue is empty, so sends that arrive while others run are served too.
    while (true) {
        std::shared_ptr<SendRequest> request;
        {
            std::lock_guard guard(waiter->mutex);
            if (sends.empty()) {
                return served;
            }
            request = std::move(sends.front());
            sends.pop_front();
            // Counted even if the request turns out to be cancelled, whereas the returned count
            // takes in only those that ran.
            ++workCount;
        }
        // Runs without the lock, since the target may itself send, post or set a timer on this
        // loop. An exception that execute() lets through leaves the remaining sends queued.
        if (request->execute()) {
            ++served;
        }
    }
}

void LoopCore::dropTarget(const TargetRecord& target) {
    std::vector<std::shared_ptr<SendRequest>> failed;
    {
        std::lock_guard guard(waiter->mutex);
        auto isFor = [&](const auto& item) { return item.target.get() == &target; };
        for (auto it = sends.begin(); it != sends.end();) {
            // Compares the record's address; an invoke has a null target, so it stays queued.
            if ((*it)->target.get() == &target) {
                failed.push_back(std::move(*it));
                it = sends.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(posts, isFor);
        std::erase_if(timers, isFor);
        std::erase_if(targets, [&](const auto& t) { return t.get() == &target; });
    }
    // Cancelling wakes the sender, which locks the sender's own waiter. Doing it after the release
    // avoids holding the mutexes of two loops at once.
    for (const auto& request : failed) {
        request->cancel(SendStatus::NoTarget, true);
    }
}

MessageLoop::MessageLoop(Clock& clock) : core_(std::make_shared<LoopCore>(clock)) {
    // Must come before setCurrentCore(), or the check would find the new core itself. The core
    // took this thread's id when it was constructed.
    if (currentCore()) {
        throw std::logic_error("this thread already has a message loop");
    }
    setCurrentCore(core_);
    tlsLoop = this;
}

MessageLoop::~MessageLoop() {
    shutdown();
    // Elsewhere than on the loop's thread this is false, and the slot of the calling thread is
    // left alone.
    if (currentCore() == core_) {
        setCurrentCore(nullptr);
        tlsLoop = nullptr;
    }
}

MessageLoop* MessageLoop::current() {
    return currentCore() ? tlsLoop : nullptr;
}

bool MessageLoop::isLoopThread() const {
    return core_->thread == std::this_thread::get_id();
}

Clock& MessageLoop::clock() const {
    return core_->clock;
}

void MessageLoop::shutdown() {
    std::deque<std::shared_ptr<SendRequest>> cancelled;
    std::vector<std::shared_ptr<TargetRecord>> targets;
    {
        std::lock_guard guard(core_->waiter->mutex);
        // Closing and emptying the queues is one step under the lock, so nothing can slip in
        // between. A second call, such as the destructor's after an early shutdown, finds them
        // empty and does no harm.
        core_->closed = true;
        cancelled.swap(core_->sends);
        targets.swap(core_->targets);
        core_->posts.clear();
        core_->timers.clear();
    }
    for (const auto& request : cancelled) {
        request->cancel(SendStatus::Cancelled, true);
    }
    for (const auto& target : targets) {
        // Marked dead before the handle is removed: a turn that already holds the record checks
        // this flag before it calls the procedure.
        target->alive.store(false);
        unregisterTarget(target->handle);
    }
}

TargetHandle MessageLoop::createTarget(MessageProcedure procedure, std::string name) {
    auto record = std::make_shared<TargetRecord>();
    // Weak, because the loop owns its targets: a strong pointer here would keep both alive in a
    // cycle.
    record->loop = core_;
    record->procedure = std::move(procedure);
    record->name = std::move(name);
    {
        std::lock_guard guard(core_->waiter->mutex);
        if (core_->closed) {
            return 0;
        }
        core_->targets.push_back(record);
    }
    return registerTarget(record);
}

bool MessageLoop::setTimer(TargetHandle target, WParam id, Millis intervalMs) {
    const auto record = findTarget(target);
    if (!record || !record->alive.load() || record->loop.lock() != core_) {
        return false;
    }
    // An interval of 0 would make the timer due again in every turn, and the waits would never
    // sleep.
    const Millis interval = std::max<Millis>(intervalMs, 1);
    const Millis due = core_->clock.deadlineAfter(interval);
    {
        std::lock_guard guard(core_->waiter->mutex);
        // A timer is identified by target and id together, so two targets may use the same id.
        auto it = std::find_if(core_->timers.begin(), core_->timers.end(),
                               [&](const Timer& t) { return t.target == record && t.id == id; });
        if (it == core_->timers.end()) {
            core_->timers.push_back({record, id, interval, due});
        } else {
            it->interval = interval;
            it->due = due;
        }
        core_->timersChanged = true;
        core_->signalLocked();           // an embedding loop must ask nextTimerDelay() again
        core_->waiter->cv.notify_all();  // a waiting run() must recompute its deadline
    }
    return true;
}

bool MessageLoop::killTimer(TargetHandle target, WParam id) {
    std::lock_guard guard(core_->waiter->mutex);
    // A wait under way keeps its old deadline; the turn that follows simply no longer finds this
    // timer.
    return std::erase_if(core_->timers, [&](const Timer& t) {
               return t.target->handle == target && t.id == id;
           }) > 0;
}

Millis MessageLoop::nextTimerDelay() const {
    const Millis now = core_->clock.nowMs();
    std::lock_guard guard(core_->waiter->mutex);
    Millis next = kInfinite;
    for (const Timer& t : core_->timers) {
        // At time 1000, timers due at 1250 and 900 give 250 and 0, so the result is 0.
        next = std::min(next, t.due <= now ? 0 : t.due - now);
    }
    const Millis look = core_->nextEachTurnCheckLocked();
    // Without this test, kInfinite less the present time would pass for a real delay.
    if (look != kInfinite) {
        next = std::min(next, look <= now ? 0 : look - now);
    }
    return next;
}

SendStatus MessageLoop::invoke(const std::function<void()>& call, std::stop_token stop) {
    // Queueing here would make the thread wait for itself. An exception from the call goes
    // straight to the caller.
    if (isLoopThread()) {
        call();
        return SendStatus::Delivered;
    }
    // Held until the wait is over, because awaitRequest() gets only a raw pointer to the caller's
    // own loop.
    const auto own = currentCore();
    auto request = std::make_shared<SendRequest>();
    request->call = call;
    request->waiter = senderWaiter(own.get());
    if (!core_->enqueueSend(request)) {
        return SendStatus::Cancelled;
    }
    return awaitRequest(request, own.get(), std::move(stop)).status;
}

int MessageLoop::processMessages() {
    return handleWaiting(false);
}

int MessageLoop::handleWaiting(bool descriptorsChecked) {
    if (!isLoopThread()) {
        throw std::logic_error("processMessages called outside the message loop's thread");
    }
    LoopCore& core = *core_;
    // Must precede the look at the queues: work queued before the drain is found below, and work
    // queued after it signals again. Draining last could swallow the signal of work not yet seen.
    core.drainSignal();
    core.tellWatchesChanged();
    core.checkDescriptors(descriptorsChecked);
    int handled = core.serveSends();
    handled += core.runReadyWatches();

    std::size_t budget;
    {
        std::lock_guard guard(core.waiter->mutex);
        // Limits the turn to the posts present now. With three waiting, a handler that posts a
        // fourth leaves it for the next turn, so a target that keeps posting to itself cannot hold
        // up the timers.
        budget = core.posts.size();
    }
    while (budget-- > 0) {
        Posted posted;
        {
            std::lock_guard guard(core.waiter->mutex);
            // A handler may have destroyed a target or shut the loop down, which removes posts the
            // budget still counts.
            if (core.posts.empty()) {
                break;
            }
            posted = std::move(core.posts.front());
            core.posts.pop_front();
        }
        if (posted.target->alive.load()) {
            posted.target->procedure(posted.message);
            ++handled;
        }
        // After each post, so that a blocked sender waits for one handler at most and not for the
        // whole backlog.
        handled += core.serveSends();
    }

    // Each due timer fires once, however late it is; the next one is one interval from now.
    std::vector<std::pair<std::shared_ptr<TargetRecord>, WParam>> due;
    {
        const Millis now = core.clock.nowMs();
        std::lock_guard guard(core.waiter->mutex);
        for (Timer& t : core.timers) {
            if (t.due <= now) {
                due.emplace_back(t.target, t.id);
                // With an interval of 100, a timer due at 1000 and seen at 1350 is next due at
                // 1450; the missed ticks are not made up.
                t.due = now + t.interval;
            }
        }
    }
    for (const auto& entry : due) {
        const auto& [target, id] = entry;
        bool stillSet;
        {
            std::lock_guard guard(core.waiter->mutex);
            // An earlier handler in this loop may have killed this timer or destroyed its target
            // since the list was collected.
            stillSet = std::any_of(core.timers.begin(), core.timers.end(), [&](const Timer& t) {
                return t.target == entry.first && t.id == entry.second;
            });
        }
        if (stillSet && target->alive.load()) {
            target->procedure({kWmTimer, id, 0});
            ++handled;
        }
    }

    std::lock_guard guard(core.waiter->mutex);
    if (!core.posts.empty() || !core.sends.empty()) {
        core.signalLocked();  // keep the descriptor readable for what arrived meanwhile
    }
    return handled;
}

int MessageLoop::serveSends() {
    if (!isLoopThread()) {
        throw std::logic_error("serveSends called outside the message loop's thread");
    }
    core_->drainSignal();
    const int served = core_->serveSends();
    std::lock_guard guard(core_->waiter->mutex);
    // Only sends count here: signalling for posts, which this call leaves queued, would wake the
    // caller's wait again and again.
    if (!core_->sends.empty()) {
        core_->signalLocked();  // arrived meanwhile: the wait must wake again
    }
    return served;
}

void MessageLoop::wakeForQueuedWork() {
    std::lock_guard guard(core_->waiter->mutex);
    if (!core_->posts.empty() || !core_->sends.empty() || core_->quitRequested ||
        core_->timersChanged) {
        core_->signalLocked();
    }
}

int MessageLoop::waitAndProcess(Millis timeoutMs) {
    LoopCore& core = *core_;
    const Millis deadline =
        std::min(core.clock.deadlineAfter(timeoutMs), core.clock.deadlineAfter(nextTimerDelay()));
    bool polled = false;
    {
        std::unique_lock lock(core.waiter->mutex);
        polled = waitForWork(core, lock, deadline);
    }
    return handleWaiting(polled);
}

int MessageLoop::run() {
    LoopCore& core = *core_;
    bool waited = false;
    while (true) {
        handleWaiting(waited);
        waited = false;
        std::unique_lock lock(core.waiter->mutex);
        if (core.quitRequested) {
            // Reset so that run() can be called again. Posts that arrived during the last turn
            // stay queued.
            core.quitRequested = false;
            return core.quitCode;
        }
        if (!core.posts.empty() || !core.sends.empty()) {
            continue;
        }
        // nextTimerDelay() locks this same mutex, which is not recursive. A timer set before the
        // lock is retaken leaves timersChanged set, so the wait ends at once and the deadline is
        // worked out again.
        lock.unlock();
        const Millis deadline = core.clock.deadlineAfter(nextTimerDelay());
        lock.lock();
        waited = waitForWork(core, lock, deadline);
    }
}

void MessageLoop::quit(int code) {
    // Once the flag is set the loop's thread may return from run() and destroy the loop,
    // so everything happens under the lock, on a core kept alive by this copy.
    const std::shared_ptr<LoopCore> core = core_;
    std::lock_guard guard(core->waiter->mutex);
    core->quitRequested = true;
    core->quitCode = code;
    core->signalLocked();
    core->waiter->cv.notify_all();
}

int MessageLoop::wakeFd() const {
    return core_->embedWakeFd();
}

}  // namespace korvane::platform
