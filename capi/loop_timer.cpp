#include "capi/loop_timer.h"

#include <algorithm>

#include "capi/core.h"

namespace korvane {

namespace {

constexpr platform::WParam kTickTimer = 1;
constexpr std::uint32_t kSignalMessage = platform::kWmUser + 1;

}  // namespace

TCapiLoopTimer::TCapiLoopTimer(TCapiCore& core, platform::MessageLoop& loop)
    : core_(core),
      loop_(loop),
      target_(
          loop, [this](const platform::Message& message) { return handle(message); }, "CapiTimer") {
}

void TCapiLoopTimer::Start() {
    beginWait();
}

void TCapiLoopTimer::Signal() {
    if (!signalled_.exchange(true)) {
        platform::postMessage(target_.handle(), kSignalMessage);
    }
}

platform::LResult TCapiLoopTimer::handle(const platform::Message& message) {
    if (message.Msg == kSignalMessage) {
        if (signalled_.exchange(false)) {
            tick();
        }
    } else if (message.Msg == platform::kWmTimer && message.wParam == kTickTimer) {
        // The wait is over: a signal that came during it is taken by this tick.
        signalled_.store(false);
        tick();
    }
    return 0;
}

void TCapiLoopTimer::tick() {
    core_.TimerTick();
    beginWait();
}

void TCapiLoopTimer::beginWait() {
    // Setting the timer again starts its interval afresh, as a new wait does.
    loop_.setTimer(target_.handle(), kTickTimer, std::max<Millis>(BeginWait(), 1));
}

}  // namespace korvane
