// The two CAPI threads and the confirmation waiters.
//
// The wait-for-signal thread copies every message the library delivers into the core's
// queue and hands the queue to the window thread without waiting for it, where the window
// thread cannot watch the application's descriptor itself (capi/receive_on_loop.cpp); the
// timer thread gives the CAPI layers a periodic tick where the window thread has no message
// loop to do it (capi/loop_timer.h). A waiter lets a caller block until
// the confirmation of one request has arrived, signalled before the message is dispatched.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "capi/capi_timer.h"
#include "foundation/win32_thread.h"
#include "platform/base/clock.h"

namespace korvane {

class TCapiCore;

class TCapiWaitForSignalThread : public TWin32Thread {
  public:
    // Pauses go through the core's clock.
    explicit TCapiWaitForSignalThread(TCapiCore& core);

    // Also ends a pause at once.
    void Terminate() override;

    // How long one wait for a message lasts before the thread looks whether it must stop.
    static constexpr int kWaitSliceMs = 100;
    // How long the thread pauses after the library failed to wait or to hand out a message.
    static constexpr Millis kRetryPauseMs = 200;

  protected:
    void Execute() override;

  private:
    void pause();

    TCapiCore& core_;
    std::mutex pauseMutex_;
    std::condition_variable pauseCv_;
};

// The tick on a thread of its own, for a window thread without a message loop.
class TCapiTimerThread : public TWin32EventThread, public TCapiTimer {
  public:
    TCapiTimerThread(TCapiCore& core, Clock& clock) : TWin32EventThread(0, clock), core_(core) {}

    void Signal() override { TWin32EventThread::Signal(); }

  protected:
    void Execute() override;

  private:
    TCapiCore& core_;
};

// `TAsyncWaitData`: the awaited message number and an auto-reset event.
class TAsyncWaitData {
  public:
    explicit TAsyncWaitData(std::uint16_t messageNumber) : messageNumber_(messageNumber) {}
    std::uint16_t MessageNumber() const { return messageNumber_; }
    void Set();
    // Waits until set (and resets) or until `timeoutMs` has passed on `clock`.
    bool Wait(Clock& clock, Millis timeoutMs);
    // True (and resets) when set; does not wait.
    bool Take();

  private:
    const std::uint16_t messageNumber_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

}  // namespace korvane
