/*
 * Keeps one message target's handle registered with at most one language object and one daemon at
 * a time, dropping the old registration before taking up another object.
 */
#include "controls/window_target.h"

#include <utility>

#include "foundation/trace.h"

namespace korvane {

WindowTarget::WindowTarget(platform::MessageLoop& loop, platform::MessageProcedure handler,
                           std::string name)
    : target_(loop, std::move(handler), std::move(name)) {}

WindowTarget::~WindowTarget() {
    // An exception that left a destructor would end the program, so a failure is written to the
    // trace instead.
    try {
        unregister();
    } catch (const std::exception& e) {
        DebugWrite(std::string("EXCEPTION TRACED: ") + e.what());
    }
}

void WindowTarget::registerWithLanguage(TLocalize& localize) {
    if (localize_ != nullptr && localize_ != &localize) {
        localize_->UnregisterWindow(handle());
    }
    localize_ = &localize;
    localize.RegisterWindow(handle());
}

void WindowTarget::registerWithDaemon(ClientWindowRegistry& daemon) {
    if (daemon_ != nullptr && daemon_ != &daemon) {
        daemon_->UnregisterClientWindow(handle());
    }
    daemon_ = &daemon;
    daemon.RegisterClientWindow(handle());
}

void WindowTarget::unregister() {
    if (daemon_ != nullptr) {
        // The pointer is cleared before the call, so a second unregister() does nothing.
        std::exchange(daemon_, nullptr)->UnregisterClientWindow(handle());
    }
    if (localize_ != nullptr) {
        std::exchange(localize_, nullptr)->UnregisterWindow(handle());
    }
}

}  // namespace korvane
