// The periodic tick of the CAPI layers: its tick count, its mode and how long each wait
// between two ticks lasts. A timer thread runs it where the window thread has no message
// loop (capi/receive_threads.h); otherwise a timer of the window thread's own loop does
// (capi/loop_timer.h), with no thread and no hop into the window thread.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/base/clock.h"

namespace korvane {

class TCapiTimer {
  public:
    enum Mode : std::uint8_t { kModeImmediate = 0, kModeFast = 1, kModeSlow = 2 };

    static constexpr std::uint32_t kIntervalMs[3] = {0, 50, 1000};
    // Fast ticks last this long after a speed-up.
    static constexpr std::uint32_t kFastPhaseMs = 2000;

    TCapiTimer() = default;
    virtual ~TCapiTimer() = default;
    TCapiTimer(const TCapiTimer&) = delete;
    TCapiTimer& operator=(const TCapiTimer&) = delete;

    // A higher mode wakes the timer at once; a lower one takes effect after the current
    // wait. Values outside 0..2 are refused.
    bool SetMode(int mode);
    int GetMode() const;
    std::uint32_t TickCount() const;
    // Ends the current wait: the next tick comes at once (several signals before it make
    // one tick).
    virtual void Signal() = 0;

  protected:
    // Counts the wait that begins now and moves the mode on (fast ticks end after their
    // phase; the immediate mode becomes fast and signals); returns the wait's length.
    Millis BeginWait();

  private:
    mutable std::mutex mutex_;
    std::uint32_t tickCount_ = 0;
    int mode_ = kModeSlow;
};

}  // namespace korvane
