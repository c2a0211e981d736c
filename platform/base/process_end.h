#pragma once
// Waiting for another process to end, one that is no child of the caller (a running program
// asked to end by a second start of it).

#include <sys/types.h>

namespace korvane::platform {

// Waits at most `timeoutMs` until the process `pid` has ended; true when it has (or never
// existed), false when it still runs.
bool waitForProcessEnd(pid_t pid, int timeoutMs);

}  // namespace korvane::platform
