/*
 * Counts the waits of the periodic tick and picks each one's length from the mode, all under one
 * mutex, which is released before Signal is called.
 */
#include "capi/capi_timer.h"

namespace korvane {

bool TCapiTimer::SetMode(int mode) {
    if (mode < kModeImmediate || mode > kModeSlow) {
        return false;
    }
    bool raised = false;
    {
        std::lock_guard lock(mutex_);
        raised = mode > mode_;
        mode_ = mode;
        tickCount_ = 0;
    }
    if (raised) {
        Signal();
    }
    return true;
}

int TCapiTimer::GetMode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

std::uint32_t TCapiTimer::TickCount() const {
    std::lock_guard lock(mutex_);
    return tickCount_;
}

Millis TCapiTimer::BeginWait() {
    Millis interval = 0;
    bool wakeNow = false;
    {
        std::lock_guard lock(mutex_);
        ++tickCount_;
        // The count already includes this wait: 40 waits of 50 ms fill the 2000 ms phase, and the
        // 41st (2050 > 2000) lasts 1000 ms.
        if (mode_ == kModeFast && tickCount_ * kIntervalMs[kModeFast] > kFastPhaseMs) {
            mode_ = kModeSlow;
        }
        if (mode_ == kModeImmediate) {
            mode_ = kModeFast;
            wakeNow = true;
        }
        interval = kIntervalMs[mode_];
    }
    if (wakeNow) {
        Signal();
    }
    return interval;
}

}  // namespace korvane
