#pragma once
// The lock of the Linux CAPI library. The library keeps the application ids of every CAPI
// program of the machine in shared memory (/dev/shm/CAPI20_shared_memory.*), guarded by a
// semaphore (/dev/shm/sem.CAPI20_shared_sem.*) that it takes the moment it is loaded. A CAPI
// program killed while it held the semaphore leaves it taken, and every program that loads
// the library afterwards waits for it without a word. So the semaphore is tried, with a
// time limit, before the library is loaded.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/semaphore_probe.h"

namespace korvane {

// How long a program waits for the library's lock before it calls the lock stuck. The
// library holds it only for a few instructions at a time.
inline constexpr std::chrono::milliseconds kCapiSharedLockWait{5000};

// What is wrong with the library's lock: the lock files that did not answer and the shared
// memory that goes with them.
struct CapiSharedLockProblem {
    std::vector<platform::SemaphoreProbeFinding> findings;
    std::vector<std::string> sharedMemory;
    std::chrono::milliseconds limit{0};

    // Names the files, says what is wrong and how to recover, in German or English
    // (several lines, no line feed at the end).
    std::string text(bool english) const;
};

// Nothing when the library can be loaded. A lock left taken by a program that ended, which no
// living program can hold any more, is given back first (see capi_lock_recovery.h); its file
// is added to `givenBack` when one is given.
std::optional<CapiSharedLockProblem> findCapiSharedLockProblem(
    std::chrono::milliseconds limit = kCapiSharedLockWait,
    const std::string& folder = platform::kSharedMemoryFolder,
    std::vector<std::string>* givenBack = nullptr);

// "" when the library can be loaded; otherwise the problem's English text, for the programs
// that speak English only.
std::string capiSharedLockProblem(std::chrono::milliseconds limit = kCapiSharedLockWait,
                                  const std::string& folder = platform::kSharedMemoryFolder);

}  // namespace korvane
