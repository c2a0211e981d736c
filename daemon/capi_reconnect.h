// TCapiReconnect: while the telephone runs without its CAPI application (the CAPI server
// went away, or could not be reached at the start), it tries to register again on the
// daemon's loop, at growing intervals (1, 2, 4, 8, 16 and then every 32 seconds), so that
// a server that comes back is used within half a minute and one that stays away costs next
// to nothing.
#pragma once

#include <functional>

#include "platform/base/clock.h"
#include "platform/msg/message_loop.h"

namespace korvane {

class TCapiReconnect {
  public:
    static constexpr Millis kFirstDelayMs = 1000;
    static constexpr Millis kLongestDelayMs = 32000;

    // `attempt` tries to register once and says whether it did.
    TCapiReconnect(platform::MessageLoop& loop, std::function<bool()> attempt);
    ~TCapiReconnect();
    TCapiReconnect(const TCapiReconnect&) = delete;
    TCapiReconnect& operator=(const TCapiReconnect&) = delete;

    // Begins the attempts, the first after kFirstDelayMs; a run that is on already goes on.
    void Start();
    void Stop();
    bool Running() const { return running_; }
    // How long the wait before the next attempt is (0 when not running).
    Millis NextDelay() const { return running_ ? delay_ : 0; }
    // Attempts made since the last Start.
    int Attempts() const { return attempts_; }

  private:
    void attemptNow();
    void arm(Millis delay);

    platform::MessageLoop& loop_;
    std::function<bool()> attempt_;
    platform::MessageTarget target_;
    bool running_ = false;
    Millis delay_ = 0;
    int attempts_ = 0;
};

}  // namespace korvane
