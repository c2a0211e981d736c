/*
 * Keeps one process-wide count of the living ThreadStartRefusal objects, which is looked at before
 * a thread starts. A count rather than a flag lets them nest: with two alive, the end of one
 * leaves 1 and starts still fail.
 */
#include "platform/base/thread_start.h"

#include <cerrno>
#include <string>

namespace korvane::platform {

namespace {

std::atomic<int>& refusals() {
    static std::atomic<int> count{0};
    return count;
}

constexpr const char* kNoThreadText =
    "no thread could be started (the system has no memory or no room for another thread; "
    "close other programs or raise the limits of this session)";

}  // namespace

void checkThreadStartAllowed() {
    if (refusals().load() > 0) {
        throw EThreadStartFailure(EAGAIN, std::generic_category(), kNoThreadText);
    }
}

void throwThreadStartFailure(const std::system_error& error) {
    throw EThreadStartFailure(error.code(), kNoThreadText);
}

ThreadStartRefusal::ThreadStartRefusal() {
    ++refusals();
}

ThreadStartRefusal::~ThreadStartRefusal() {
    --refusals();
}

}  // namespace korvane::platform
