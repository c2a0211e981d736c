#pragma once
// A CAPI library lock left taken by a program that ended. The lock is a semaphore in a shared
// mapping of its file, so only a process that maps the file (or the library's shared memory)
// can hold it: when the lock is taken and no living process but this one maps either, the
// holder is gone and nobody ever gives it back. Then it is given back here, once, under a
// file lock that keeps two programs from doing it at the same time.

#include <string>
#include <vector>

#include "platform/base/semaphore_probe.h"

namespace korvane {

// Gives back every CAPI library lock in `folder` that is taken while no living process other
// than this one maps it or the library's shared memory; the files of the locks given back.
// A lock whose users cannot all be seen (another user's processes, without the right to look
// at them) is left as it is.
std::vector<std::string> giveBackStaleCapiLocks(
    const std::string& folder = platform::kSharedMemoryFolder);

// Says that the locks in `files` were given back and why, in German or English.
std::string capiLocksGivenBackText(const std::vector<std::string>& files, bool english);

}  // namespace korvane
