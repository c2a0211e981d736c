// Thread bases of the CAPI engine's workers: TWin32Thread runs Execute on a thread of its
// own; TWin32EventThread adds an auto-reset event that Terminate sets.
//
// A thread object is shared between its owner and its running thread (create it with
// Create<T>), so that its resources are freed only after the thread has ended. No thread is
// ever killed: Stop asks the body to end (Terminated), waits up to a time-out, and on a
// time-out detaches the thread, writes a trace line and lets it finish on its own; the
// object lives on until then. Execute must therefore touch nothing but its own object and
// what it keeps alive itself, or what outlives it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/base/clock.h"

namespace korvane {

class TWin32Thread : public std::enable_shared_from_this<TWin32Thread> {
  public:
    static constexpr Millis kStopTimeoutMs = 500;

    // Makes the thread object and starts it unless `createSuspended` (throwing as Start does).
    template <typename T, typename... Args>
    static std::shared_ptr<T> Create(bool createSuspended, Args&&... args) {
        auto thread = std::make_shared<T>(std::forward<Args>(args)...);
        if (!createSuspended) {
            thread->Start();
        }
        return thread;
    }

    // Waits go through `clock`, which must outlive the object.
    explicit TWin32Thread(std::uint32_t param = 0, Clock& clock = steadyClock());
    virtual ~TWin32Thread();
    TWin32Thread(const TWin32Thread&) = delete;
    TWin32Thread& operator=(const TWin32Thread&) = delete;

    // Starts the body (once; later calls do nothing). Resume is the same. When the system
    // starts no thread, throws std::system_error and leaves the object as it was: not
    // running, nothing to wait for, and a later Start may try again.
    void Start();
    void Resume() { Start(); }

    // Asks the body to end.
    virtual void Terminate();
    bool Terminated() const { return stop_.stop_requested(); }
    // Triggered by Terminate: for waits and invokes that a stop should cancel.
    std::stop_token StopToken() const { return stop_.get_token(); }

    // Terminate, then wait up to `timeoutMs` for the body to end. True when it ended; false
    // when it was still running (it is then detached and traced) or when called from the
    // thread itself.
    bool Stop(Millis timeoutMs = kStopTimeoutMs);

    std::uint32_t Param() const { return param_; }
    std::thread::id ThreadId() const;
    // True while the body runs.
    bool Running() const;

  protected:
    virtual void Execute() = 0;
    Clock& clock() const { return clock_; }

  private:
    const std::uint32_t param_;
    Clock& clock_;
    std::stop_source stop_;
    mutable std::mutex mutex_;
    std::condition_variable finishedCv_;
    bool started_ = false;
    bool finished_ = false;
    std::thread thread_;
};

class TWin32EventThread : public TWin32Thread {
  public:
    explicit TWin32EventThread(std::uint32_t param = 0, Clock& clock = steadyClock())
        : TWin32Thread(param, clock) {}

    // Terminate also sets the event, so a body waiting on it wakes and sees Terminated.
    void Terminate() override;
    // Sets the event.
    void Signal();

  protected:
    // Waits until the event is set (and resets it: auto-reset) or `timeoutMs` passes
    // (kInfinite: no time-out). True when the event was set.
    bool WaitForEvent(Millis timeoutMs);

  private:
    std::mutex eventMutex_;
    std::condition_variable eventCv_;
    bool event_ = false;
};

}  // namespace korvane
