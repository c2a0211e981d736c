#include "foundation/update_thread.h"

#include <new>

namespace korvane {

namespace {
// The fast mode falls back to slow once its waits add up to more than this.
constexpr Millis kFastModeSpanMs = 2000;
}  // namespace

TUpdateThread::TUpdateThread(std::function<void()> onUpdate, platform::MessageLoop& loop,
                             Clock& clock)
    : TWin32EventThread(0, clock), onUpdate_(std::move(onUpdate)), loop_(loop) {
    intervals_[kModeImmediate] = 0;
    intervals_[kModeFast] = 50;
    intervals_[kModeSlow] = 1000;
    intervals_[kModeInfinite] = kInfinite;
}

bool TUpdateThread::SetMode(int mode) {
    if (mode < kModeImmediate || mode > kModeInfinite) {
        return false;
    }
    if (mode_.exchange(mode) != mode) {
        waitCount_ = 0;
        Signal();
    }
    return true;
}

bool TUpdateThread::SetInterval(int index, Millis milliseconds) {
    const bool accepted = (index == 0 || index == 1) && milliseconds > 0;
    if (accepted) {
        intervals_[index == 0 ? kModeSlow : kModeFast] = milliseconds;
    }
    Signal();
    return accepted;
}

Millis TUpdateThread::GetInterval(int index) const {
    if (index == 0 || index == 1) {
        return intervals_[index == 0 ? kModeSlow : kModeFast].load();
    }
    return 0;
}

platform::SendStatus TUpdateThread::Synchronize(const std::function<void()>& call) {
    return loop_.invoke(call, StopToken());
}

void TUpdateThread::update() {
    if (!onUpdate_) {
        return;
    }
    try {
        Synchronize(onUpdate_);
    } catch (const std::bad_alloc&) {
        // No memory for the request this time: the update is skipped and the next comes at
        // its time, instead of the thread, and with it every later update, ending.
    }
}

void TUpdateThread::Execute() {
    while (!Terminated()) {
        const std::uint32_t waits = ++waitCount_;
        if (mode_ == kModeFast && waits * intervals_[kModeFast].load() > kFastModeSpanMs) {
            SetMode(kModeSlow);
        }
        const int mode = mode_.load();
        if (mode == kModeImmediate) {
            update();
            SetMode(kModeFast);
            continue;
        }
        WaitForEvent(intervals_[mode].load());
        if (!Terminated()) {
            update();
        }
    }
}

}  // namespace korvane
