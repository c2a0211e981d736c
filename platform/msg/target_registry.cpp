// The process-wide registry of message targets: handle -> target record.
#include <shared_mutex>
#include <unordered_map>

#include "platform/base/never_destroyed.h"
#include "platform/msg/loop_core.h"

namespace korvane::platform {
namespace {

struct Registry {
    std::shared_mutex mutex;
    std::unordered_map<TargetHandle, std::shared_ptr<TargetRecord>> targets;
    TargetHandle next = 0x10000;  // far from small integers that are no handle
};

// The one registry every thread reaches targets through; never destroyed, as threads and
// destructors still post while the process ends.
Registry& registry() {
    static NeverDestroyed<Registry> instance;
    return instance.get();
}

}  // namespace

TargetHandle registerTarget(const std::shared_ptr<TargetRecord>& record) {
    Registry& r = registry();
    std::unique_lock guard(r.mutex);
    record->handle = ++r.next;
    r.targets.emplace(record->handle, record);
    return record->handle;
}

std::shared_ptr<TargetRecord> findTarget(TargetHandle handle) {
    Registry& r = registry();
    std::shared_lock guard(r.mutex);
    const auto it = r.targets.find(handle);
    return it == r.targets.end() ? nullptr : it->second;
}

void unregisterTarget(TargetHandle handle) {
    Registry& r = registry();
    std::unique_lock guard(r.mutex);
    r.targets.erase(handle);
}

bool isTarget(TargetHandle target) {
    const auto record = findTarget(target);
    return record && record->alive.load();
}

void destroyTarget(TargetHandle target) {
    const auto record = findTarget(target);
    if (!record) {
        return;
    }
    record->alive.store(false);
    unregisterTarget(target);
    if (const auto core = record->loop.lock()) {
        core->dropTarget(*record);
    }
}

}  // namespace korvane::platform
