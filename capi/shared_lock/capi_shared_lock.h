#pragma once
// The lock of the Linux CAPI library. The library keeps the application ids of every CAPI
// program of the machine in shared memory (/dev/shm/CAPI20_shared_memory.*), guarded by a
// semaphore (/dev/shm/sem.CAPI20_shared_sem.*) that it takes the moment it is loaded. A CAPI
// program killed while it held the semaphore leaves it taken, and every program that loads
// the library afterwards waits for it without a word. So the semaphore is tried, with a
// time limit, before the library is loaded.

#include <chrono>
#include <string>

#include "platform/base/semaphore_probe.h"

namespace korvane {

// How long a program waits for the library's lock before it calls the lock stuck. The
// library holds it only for a few instructions at a time.
inline constexpr std::chrono::milliseconds kCapiSharedLockWait{5000};

// "" when the library can be loaded; otherwise what is wrong with its lock, naming the
// files, and how to recover (English, several lines, no line feed at the end).
std::string capiSharedLockProblem(std::chrono::milliseconds limit = kCapiSharedLockWait,
                                  const std::string& folder = platform::kSharedMemoryFolder);

}  // namespace korvane
