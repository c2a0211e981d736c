#include "capi/receive_threads.h"

#include <utility>

#include "capi/core.h"

namespace korvane {

namespace {
constexpr std::uint16_t kIllegalApplication = 0x1101;
constexpr std::uint16_t kQueueEmpty = 0x1104;
}  // namespace

TCapiWaitForSignalThread::TCapiWaitForSignalThread(TCapiCore& core)
    : TWin32Thread(0, core.clock()), core_(core) {}

void TCapiWaitForSignalThread::Terminate() {
    TWin32Thread::Terminate();
    { std::lock_guard lock(pauseMutex_); }
    pauseCv_.notify_all();
}

void TCapiWaitForSignalThread::pause() {
    std::unique_lock lock(pauseMutex_);
    clock().waitFor(lock, pauseCv_, kRetryPauseMs, [this] { return Terminated(); });
}

void TCapiWaitForSignalThread::Execute() {
    bool failing = false;
    while (!Terminated()) {
        std::uint16_t info = core_.WaitForSignal(kWaitSliceMs);
        if (info == kQueueEmpty) {
            failing = false;  // the time slice ended without a message
            continue;
        }
        if (info == 0) {
            info = core_.AsyncHandle_CAPI_Message(StopToken());
        }
        if (info == kIllegalApplication) {
            break;  // the application was released
        }
        if (info == 0) {
            failing = false;
            continue;
        }
        // The wait failed, or it reported a message that the get then could not hand out
        // (a remote peer that closed its socket does both at once, again and again).
        if (!failing) {
            core_.ReceiveFailed(info);
            failing = true;
        }
        pause();
    }
}

void TCapiTimerThread::Execute() {
    while (!Terminated()) {
        WaitForEvent(BeginWait());
        if (!Terminated()) {
            core_.TimerTick();
        }
    }
}

void TAsyncWaitData::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    cv_.notify_all();
}

bool TAsyncWaitData::Wait(Clock& clock, Millis timeoutMs) {
    std::unique_lock lock(mutex_);
    const bool set = clock.waitFor(lock, cv_, timeoutMs, [this] { return set_; });
    set_ = false;
    return set;
}

bool TAsyncWaitData::Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(set_, false);
}

}  // namespace korvane
