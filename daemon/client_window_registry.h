// What the daemon offers the windows that show its state: a window registers its message
// target when it is created and unregisters it when it is destroyed. From then on the
// daemon sends and posts its window messages (line states, display, lists, options) to
// every registered target, starting with the state of every line at registration.
#pragma once

#include "platform/msg/message.h"

namespace korvane {

class ClientWindowRegistry {
  public:
    virtual ~ClientWindowRegistry() = default;

    // Adds the window (once, and only while it exists) and sends it the current state; false
    // when it is no window or is registered already.
    virtual bool RegisterClientWindow(platform::TargetHandle window) = 0;
    virtual void UnregisterClientWindow(platform::TargetHandle window) = 0;
};

}  // namespace korvane
