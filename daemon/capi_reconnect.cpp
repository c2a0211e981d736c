/*
 * Repeats a registration attempt on the message loop until it succeeds or Stop is called. Start
 * arms a timer, its message reaches attemptNow through target_, and a failed attempt arms the
 * timer again with twice the wait. running_ guards each step, so a timer message that arrives
 * after Stop does nothing.
 */
#include "daemon/capi_reconnect.h"

#include <algorithm>
#include <utility>

#include "platform/msg/message.h"

namespace korvane {

namespace {
constexpr platform::WParam kTimerId = 1;
}  // namespace

TCapiReconnect::TCapiReconnect(platform::MessageLoop& loop, std::function<bool()> attempt)
    : loop_(loop),
      attempt_(std::move(attempt)),
      target_(
          loop,
          [this](const platform::Message& message) -> platform::LResult {
              if (message.Msg == platform::kWmTimer && message.wParam == kTimerId) {
                  attemptNow();
              }
              return 0;
          },
          "CapiReconnect") {}

TCapiReconnect::~TCapiReconnect() {
    Stop();
}

void TCapiReconnect::Start() {
    if (running_) {
        return;
    }
    running_ = true;
    attempts_ = 0;
    arm(kFirstDelayMs);
}

void TCapiReconnect::Stop() {
    if (running_) {
        loop_.killTimer(target_.handle(), kTimerId);
    }
    running_ = false;
    delay_ = 0;
}

void TCapiReconnect::arm(Millis delay) {
    delay_ = delay;
    loop_.killTimer(target_.handle(), kTimerId);
    loop_.setTimer(target_.handle(), kTimerId, delay);
}

void TCapiReconnect::attemptNow() {
    if (!running_) {
        return;
    }
    // One attempt at a time: the timer waits while it runs.
    loop_.killTimer(target_.handle(), kTimerId);
    ++attempts_;
    if (attempt_()) {
        Stop();
        return;
    }
    // The attempt may itself have called Stop, and then no timer may be set again. Otherwise the
    // wait doubles up to the limit: 1000 gives 2000, and 32000 stays 32000.
    if (running_) {
        arm(std::min(delay_ * 2, kLongestDelayMs));
    }
}

}  // namespace korvane
