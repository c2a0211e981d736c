// Internal state of a message loop, shared between the loop object, the target registry
// and the senders. Not part of the interface.
#pragma once

#include <poll.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/msg/message.h"

namespace korvane::platform {

// The mutex and condition variable a thread waits on. A loop's waiter also guards the
// loop's queues, so that a thread waiting for its own send wakes for incoming sends too.
struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;

    void notify() {
        { std::lock_guard guard(mutex); }  // orders the change before the waiter's check
        cv.notify_all();
    }
};

struct LoopCore;

struct TargetRecord {
    TargetHandle handle = 0;
    std::weak_ptr<LoopCore> loop;
    MessageProcedure procedure;
    std::string name;
    std::atomic<bool> alive{true};
};

// One send or invoke on its way from a sender to a loop.
class SendRequest {
  public:
    std::shared_ptr<TargetRecord> target;  // null for an invoke
    Message message;
    std::function<void()> call;      // the invoke's function
    std::shared_ptr<Waiter> waiter;  // of the sending thread; null for a send nobody waits for

    // Queued -> running; false when it was cancelled first.
    bool start();
    // Running -> finished; wakes the sender.
    void finish(SendStatus status, LResult result, std::exception_ptr error);
    // Wakes the sender, when one waits.
    void notifySender() const;
    // Queued -> finished with `status`; false when it has started. `notify` wakes the
    // sender (not wanted when the sender cancels it itself).
    bool cancel(SendStatus status, bool notify);
    bool finished() const;
    SendResult result() const;  // rethrows the target's exception

    // Runs the request on the loop's thread; false when it was cancelled or its target
    // had gone. What the target throws goes to the waiting sender, or, when nobody waits,
    // to whoever handles the loop's messages.
    bool execute();

  private:
    enum class State { Queued, Running, Finished };
    mutable std::mutex mutex_;
    State state_ = State::Queued;
    SendResult result_;
    std::exception_ptr error_;
};

struct Posted {
    std::shared_ptr<TargetRecord> target;
    Message message;
};

// A descriptor the loop watches for reading, and whether a wait found it readable. While
// `eachTurn`, the waits leave it out: every turn looks at it without waiting, and the waits
// end at the latest `checkEveryMs` after the last look, until `eachTurnUntil` has passed.
struct Watch {
    std::uint64_t id = 0;
    int fd = -1;
    std::shared_ptr<std::function<void()>> onReadable;
    bool ready = false;
    bool eachTurn = false;
    Millis eachTurnUntil = 0;
    Millis checkEveryMs = 0;
    Millis lastChecked = 0;
    // The loop's work count when a look found it readable (0: reported by an embedding
    // loop), and, while its handler runs, whether nothing else ran on the loop's thread
    // between that look and the handler.
    std::uint64_t seenReadableAt = 0;
    bool readableForCertain = false;
};

struct Timer {
    std::shared_ptr<TargetRecord> target;
    WParam id = 0;
    Millis interval = 0;
    Millis due = 0;
};

struct LoopCore {
    explicit LoopCore(Clock& c);
    ~LoopCore();

    // Makes the eventfd readable. The Locked form is called with waiter->mutex held and
    // writes only when the descriptor exists and is not readable already (a write is a
    // system call).
    void signal() const;
    void signalLocked();
    // Reads the eventfd empty, only when it was made readable (a read is a system call).
    void drainSignal();
    // The eventfd, made on the first call: a loop that no other event loop embeds is woken
    // through its condition variable alone and never writes a descriptor.
    int embedWakeFd();

    // Queue a send or a post; false when the loop is closed.
    bool enqueueSend(const std::shared_ptr<SendRequest>& request);
    bool enqueuePost(Posted posted);
    // Handles every queued send; returns how many.
    int serveSends();
    // With the lock held: a send, post, quit or timer change waits.
    bool workWaitingLocked() const;
    // With descriptors watched: waits in poll() until work arrives, a watched descriptor
    // is readable (marked ready) or `deadline` passes. False when work waited already and
    // the descriptors were not looked at.
    bool pollForWork(std::unique_lock<std::mutex>& lock, Millis deadline);
    // Marks the watched descriptors that are readable now (no system call without any);
    // only those looked at in every turn when `waitLooked` (the wait looked at the others).
    // A watch looked at in every turn whose time is up goes back into the waits.
    void checkDescriptors(bool waitLooked);
    // With the lock held: when the next look at a descriptor looked at in every turn is due,
    // kInfinite without any.
    Millis nextEachTurnCheckLocked() const;
    // With the lock held: marks the watches whose descriptors fds[first..] found readable
    // (ids[i - first] is the watch of fds[i]).
    void markReady(const std::vector<pollfd>& fds, const std::vector<std::uint64_t>& ids,
                   std::size_t first);
    // Runs the handlers of the descriptors marked ready (serving the sends after each);
    // returns how many ran.
    int runReadyWatches();
    // The watched descriptors changed: tells the embedding loop now on the loop's thread,
    // else on the loop's next turn.
    void noteWatchesChanged();
    void tellWatchesChanged();
    // Removes everything queued for `target` and fails its sends with NoTarget.
    void dropTarget(const TargetRecord& target);

    Clock& clock;
    const std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();
    std::thread::id thread = std::this_thread::get_id();

    // Guarded by waiter->mutex:
    bool closed = false;
    bool quitRequested = false;
    int quitCode = 0;
    bool timersChanged = false;  // wakes a waiting run() to recompute its deadline
    bool signalled = false;      // the eventfd is readable
    int wakeFd = -1;             // -1 until embedWakeFd()
    std::deque<std::shared_ptr<SendRequest>> sends;
    std::deque<Posted> posts;
    std::vector<Timer> timers;
    std::vector<std::shared_ptr<TargetRecord>> targets;
    std::vector<Watch> watches;
    std::uint64_t lastWatchId = 0;
    // The sends and watch handlers taken up on the loop's thread so far: anything among them
    // may read a watched descriptor.
    std::uint64_t workCount = 1;
    // Told on the loop's thread when the watched descriptors change (an embedding loop);
    // set when they changed on another thread and it has not been told yet.
    std::function<void()> watchesChanged;
    bool watchesChangedPending = false;

    // The loop's thread only: the poll sets of the waits and of the turns' looks, kept from
    // one use to the next so that a turn allocates nothing.
    std::vector<pollfd> pollSet;
    std::vector<std::uint64_t> pollSetIds;
};

// The calling thread's loop, when it has one.
std::shared_ptr<LoopCore> currentCore();
void setCurrentCore(const std::shared_ptr<LoopCore>& core);

// Waits for a queued request, serving the calling thread's loop meanwhile.
SendResult awaitRequest(const std::shared_ptr<SendRequest>& request, LoopCore* own,
                        std::stop_token stop);
// The waiter for a request sent from the calling thread.
std::shared_ptr<Waiter> senderWaiter(LoopCore* own);

// The process-wide target registry.
TargetHandle registerTarget(const std::shared_ptr<TargetRecord>& record);
std::shared_ptr<TargetRecord> findTarget(TargetHandle handle);
void unregisterTarget(TargetHandle handle);

}  // namespace korvane::platform
