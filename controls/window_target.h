// WindowTarget: the message target of a Qt window, created with the window and destroyed
// with it, as a window handle was. It is what a form registers with the language object
// and with the daemon; their messages (language switch, line states, display, lists)
// arrive on the window thread through the form's handler. Destruction unregisters the
// target from both before the handle goes.
#pragma once

#include <string>

#include "daemon/client_window_registry.h"
#include "foundation/localize.h"
#include "platform/msg/message_loop.h"

namespace korvane {

class WindowTarget {
  public:
    WindowTarget(platform::MessageLoop& loop, platform::MessageProcedure handler,
                 std::string name = {});
    ~WindowTarget();
    WindowTarget(const WindowTarget&) = delete;
    WindowTarget& operator=(const WindowTarget&) = delete;

    platform::TargetHandle handle() const { return target_.handle(); }

    // Registers with the language object, which at once sends WM_LANGUAGECHANGED.
    void registerWithLanguage(TLocalize& localize);
    // Registers with the daemon, which at once sends the state of every line.
    void registerWithDaemon(ClientWindowRegistry& daemon);
    void unregister();

  private:
    platform::MessageTarget target_;
    TLocalize* localize_ = nullptr;
    ClientWindowRegistry* daemon_ = nullptr;
};

}  // namespace korvane
