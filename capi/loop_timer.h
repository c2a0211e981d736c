// The tick of the CAPI layers as a timer of the window thread's message loop: it fires on
// the thread that handles the CAPI messages, in the same turns of its loop, so a tick needs
// no thread of its own and no hand-over into the window thread.
#pragma once

#include <atomic>

#include "capi/capi_timer.h"
#include "platform/msg/message_loop.h"

namespace korvane {

class TCapiCore;

class TCapiLoopTimer : public TCapiTimer {
  public:
    // `loop` must outlive the timer; the ticks stop when the timer is destroyed.
    TCapiLoopTimer(TCapiCore& core, platform::MessageLoop& loop);

    // Begins the first wait, in the mode set so far.
    void Start();

    // Any thread: the tick comes in the loop's next turn.
    void Signal() override;

  private:
    platform::LResult handle(const platform::Message& message);
    void tick();
    void beginWait();

    TCapiCore& core_;
    platform::MessageLoop& loop_;
    std::atomic<bool> signalled_{false};
    // Last: destroyed first, which ends its timer and drops a queued signal.
    platform::MessageTarget target_;
};

}  // namespace korvane
