// The message loop: the stand-in for window handles, PostMessage/SendMessage, hidden
// helper windows, timers and ProcessMessages.
//
// Each MessageLoop belongs to one thread (the one that creates it); one thread has at most
// one loop. Targets (what windows were) are created on a loop and handled on its thread;
// their handles are process-wide, so any thread can post or send to any target:
//  - postMessage queues the message for the target's loop and returns at once; messages
//    are handled in the order they were posted.
//  - sendMessage on the target's own thread calls the target directly. From another
//    thread it queues the message and blocks until the target's thread has handled it.
//    While it waits, the sending thread handles the messages sent to its own loop, so two
//    threads that send to each other do not deadlock. A target that is gone fails at
//    once (NoTarget); a send still queued when the target's loop shuts down, or when the
//    sender's stop_token is triggered, fails with Cancelled. A message that the target has
//    started to handle is always waited for, so pointers in its parameters stay valid.
//  - sendNotifyMessage queues the message as a send (handled with the sends, also while the
//    target's thread waits for a send of its own) but returns at once, without waiting
//    for it (SendNotifyMessage); on the target's own thread it calls the target directly.
//  - invoke runs a function on the loop's thread the same way (Synchronize).
// Sent messages are handled before posted ones. Exceptions thrown by a target reach the
// sender of a sent message, and the caller of processMessages/run for a posted one or one
// that nobody waits for.
//
// Driving a loop: run() handles messages and timers until quit() (tools, the daemon,
// tests); processMessages() handles what waits now (ProcessMessages). To embed the loop in
// another event loop, watch wakeFd() for reading and call processMessages() when it is
// readable, and call it again after nextTimerDelay() milliseconds.
//
// A loop can also watch descriptors for reading (a device or socket whose messages are best
// read on the loop's own thread, without a thread that relays them): the watch's handler
// runs inside processMessages(), after the sends, once a wait of the loop found the
// descriptor readable (or an embedding loop reported it with descriptorReadable()). For a
// while a watch can leave the waits and be looked at in every turn instead, without waiting
// (DescriptorWatch::lookEachTurn): its arrivals then ride on the loop's other wake-ups.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/msg/message.h"

namespace korvane::platform {

struct LoopCore;

// A descriptor watched by a loop; destroying it ends the watch (also after the loop has
// gone). Made by MessageLoop::watchDescriptor.
class DescriptorWatch {
  public:
    DescriptorWatch(std::weak_ptr<LoopCore> core, std::uint64_t id)
        : core_(std::move(core)), id_(id) {}
    ~DescriptorWatch();

    // For a descriptor whose arrivals can wait for the loop's next turn (data that comes at
    // a steady pace while the loop wakes at that pace anyway): for the next `forMs`, the
    // waits leave the descriptor out; every turn of the loop looks at it without waiting
    // (its handler runs where it is readable, at the same place as before), and a wait ends
    // at the latest `checkEveryMs` after the last look. A look after the time is up puts it
    // back into the waits. Calling again extends the time. Any thread.
    void lookEachTurn(Millis forMs, Millis checkEveryMs);
    // Back into the waits at once: a wait going on on the loop's thread is woken to include
    // it. Any thread.
    void wakeOnReadable();
    // True while the waits leave the descriptor out.
    bool lookedAtEachTurn() const;
    // In its handler: true when a look of the loop (its wait's or its turn's) found the
    // descriptor readable and nothing else ran on the loop's thread since (no send, no other
    // handler), so that nothing can have read it meanwhile: the handler may read without
    // looking again. False where an embedding loop reported it. The loop's thread.
    bool readableForCertain() const;

    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;

  private:
    std::weak_ptr<LoopCore> core_;
    std::uint64_t id_;
};

class MessageLoop {
  public:
    // Binds the loop to the calling thread. Timers and waits use `clock`, which must outlive
    // the loop. Throws std::logic_error when the thread already has a loop.
    explicit MessageLoop(Clock& clock = steadyClock());
    // Shuts down: queued sends and invokes fail with Cancelled, the loop's targets are
    // destroyed, queued posts are dropped.
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // The loop of the calling thread, or nullptr.
    static MessageLoop* current();
    bool isLoopThread() const;
    // The clock of the loop's timers and waits.
    Clock& clock() const;

    // A new target handled by `procedure` on this loop's thread. Any thread may call it.
    TargetHandle createTarget(MessageProcedure procedure, std::string name = {});

    // A timer of `target` (a target of this loop): kWmTimer with wParam = id every
    // `intervalMs` (at least 1), first after one interval. Setting an existing id restarts
    // it with the new interval. False when the target is not one of this loop's.
    bool setTimer(TargetHandle target, WParam id, Millis intervalMs);
    bool killTimer(TargetHandle target, WParam id);
    // Milliseconds until the next timer is due (0 when overdue), or the next look at a
    // descriptor that the waits leave out (DescriptorWatch::lookEachTurn); kInfinite without
    // either.
    Millis nextTimerDelay() const;

    // Runs `call` on this loop's thread and waits for it (see the header comment). On the
    // loop's own thread it runs at once.
    SendStatus invoke(const std::function<void()>& call, std::stop_token stop = {});

    // Handles the sends, the posts and the due timers that wait now, without blocking, and
    // the watched descriptors that are readable now (a poll() without time-out, made only
    // while descriptors are watched). Posts that arrive meanwhile wait for the next call.
    // Returns how many were handled.
    // Only on the loop's thread (throws std::logic_error elsewhere).
    int processMessages();
    // Waits until something arrives, a timer is due or `timeoutMs` has passed, then
    // processMessages(). Returns how many were handled.
    int waitAndProcess(Millis timeoutMs);
    // For a thread that waits for something outside the loop (another process's answer)
    // and must meanwhile answer what is sent to it, as a thread blocked in SendMessage
    // does: handles the sends and invokes that wait now; posts and timers stay queued. It
    // takes the readiness of wakeFd(), so that the wait sleeps until the next arrival; call
    // wakeForQueuedWork() when the wait ends. Only on the loop's thread.
    int serveSends();
    // Makes wakeFd() readable when anything is queued. Any thread.
    void wakeForQueuedWork();
    // Handles messages and timers until quit(); returns the code given to quit.
    int run();
    // Asks run() to return after the messages that wait now. Any thread.
    void quit(int code = 0);
    // Readable while work waits; for embedding in another event loop. Made on the first call
    // (throws std::system_error when it cannot be); until then nothing signals it.
    int wakeFd() const;

    // Watches `fd` for reading until the returned watch is destroyed. While the descriptor
    // is readable, `onReadable` runs on the loop's thread in every turn of the loop (run,
    // waitAndProcess, processMessages), so it must read what waits (or end the watch).
    // While a descriptor is watched, the waits of run() and waitAndProcess() sleep in poll()
    // (their time-out in real milliseconds, whatever the loop's clock). Any thread; throws
    // std::system_error when the wake-up descriptor cannot be made.
    [[nodiscard]] std::unique_ptr<DescriptorWatch> watchDescriptor(
        int fd, std::function<void()> onReadable);
    // For an embedding loop: the descriptors its waits watch now (not those looked at in
    // every turn instead), ...
    std::vector<int> watchedDescriptors() const;
    // ... a handler told on the loop's thread after they changed ...
    void setWatchesChangedHandler(std::function<void()> changed);
    // ... and the report that `fd` is readable: the next processMessages() runs its handler.
    void descriptorReadable(int fd);

    // Shuts the loop down early (as the destructor does). Any thread.
    void shutdown();

  private:
    // processMessages(); `descriptorsChecked` when a wait just looked at the descriptors.
    int handleWaiting(bool descriptorsChecked);

    std::shared_ptr<LoopCore> core_;
};

// Process-wide target functions (any thread).
bool postMessage(TargetHandle target, std::uint32_t msg, WParam wParam = 0, LParam lParam = 0);
SendResult sendMessage(TargetHandle target, std::uint32_t msg, WParam wParam = 0, LParam lParam = 0,
                       std::stop_token stop = {});
// False when the target is gone or its loop is shut down.
bool sendNotifyMessage(TargetHandle target, std::uint32_t msg, WParam wParam = 0,
                       LParam lParam = 0);
// True while the target exists (IsWindow).
bool isTarget(TargetHandle target);
// Destroys a target: queued sends to it fail with NoTarget, queued posts and its timers
// are dropped. A handle that is no target does nothing.
void destroyTarget(TargetHandle target);

// A target for the lifetime of an object (a hidden helper window).
class MessageTarget {
  public:
    MessageTarget(MessageLoop& loop, MessageProcedure procedure, std::string name = {})
        : handle_(loop.createTarget(std::move(procedure), std::move(name))) {}
    ~MessageTarget() { destroyTarget(handle_); }
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    TargetHandle handle() const { return handle_; }

  private:
    TargetHandle handle_;
};

}  // namespace korvane::platform
