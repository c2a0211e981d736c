// TEZRegistry::NotifyChange over the watch thread of ez_registry_watch.h.

#include "foundation/ez_registry_watch.h"

namespace korvane {

void TEZRegistry::NotifyChange(bool enable, std::function<void()> event) {
    if (!enable) {
        // The watch is ended outside the lock: its event may be waiting for that lock, and
        // ending the watch waits for the event to return.
        std::unique_ptr<ChangeWatch> ending;
        {
            ComponentLock lock(*this);
            ending = std::move(watch_);
        }
        return;
    }
    ComponentLock lock(*this);
    if (watch_)
        return;  // a watch that is on is not renewed
    const std::string keyPath = Key();
    open(keyPath, platform::RegAccess::All);  // raises when the key cannot be opened
    watch_ = std::make_unique<ChangeWatch>(*store_, root(), keyPath, std::move(event));
}

}  // namespace korvane
