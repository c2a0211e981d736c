// TUpdateThread: a periodic thread that calls its owner's update method on the message
// loop's thread, at an interval that depends on a wait mode, and at once when triggered.
//
// Modes: 0 immediate (one update at once, then fast), 1 fast (every 50 ms, falling back to
// slow after a little over 2 s), 2 slow (every 1000 ms; the initial mode), 3 only when
// triggered. Updates run through Synchronize, i.e. the loop's blocking invoke, so the
// update method needs no lock against the loop's thread; an invoke still waiting when the
// thread is stopped is cancelled.
#pragma once

#include <array>
#include <atomic>
#include <functional>

#include "foundation/win32_thread.h"
#include "platform/msg/message_loop.h"

namespace korvane {

class TUpdateThread : public TWin32EventThread {
  public:
    static constexpr int kModeImmediate = 0;
    static constexpr int kModeFast = 1;
    static constexpr int kModeSlow = 2;
    static constexpr int kModeInfinite = 3;

    // Create it with TWin32Thread::Create<TUpdateThread>(createSuspended, onUpdate, loop).
    // `loop` (the window thread's loop) and `clock` must outlive the thread.
    TUpdateThread(std::function<void()> onUpdate, platform::MessageLoop& loop,
                  Clock& clock = steadyClock());

    // Wakes the thread: the update runs at once.
    void Trigger() { Signal(); }
    void WakeUp() { Signal(); }

    // A different mode is stored, the wait count reset and the thread woken; the current
    // mode does nothing. Modes outside 0..3 are refused (false, nothing changes).
    bool SetMode(int mode);
    int Mode() const { return mode_.load(); }
    // Index 0 sets the slow interval, 1 the fast one; the thread is woken in every case.
    // Other indexes and an interval of 0 (which would spin) are refused (false).
    bool SetInterval(int index, Millis milliseconds);
    // The slow (0) or fast (1) interval; 0 for other indexes.
    Millis GetInterval(int index) const;
    // Waits begun since the mode was last set.
    std::uint32_t WaitCount() const { return waitCount_.load(); }

    // Runs `call` on the loop's thread and waits for it; cancelled when the thread stops.
    platform::SendStatus Synchronize(const std::function<void()>& call);

  protected:
    void Execute() override;

  private:
    void update();

    std::function<void()> onUpdate_;
    platform::MessageLoop& loop_;
    std::atomic<int> mode_{kModeSlow};
    std::array<std::atomic<Millis>, 4> intervals_;
    std::atomic<std::uint32_t> waitCount_{0};
};

}  // namespace korvane
