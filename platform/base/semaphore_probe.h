#pragma once
// A look at the POSIX named semaphores that other programs share through files in a folder
// (/dev/shm/sem.NAME): each is taken with a time limit and given back at once. A program that
// was killed while it held one leaves it taken for good, and every later program that waits
// for it hangs; the probe finds that out within the limit instead.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace korvane::platform {

struct SemaphoreProbeFinding {
    enum class Kind {
        Stuck,       // still taken when the time limit ran out
        CannotOpen,  // not readable and writable for this user (`error`)
        NotAFile,    // not a regular file
        WrongSize,   // not of a semaphore's size (`size`)
        CannotMap,   // cannot be mapped (`error`)
    };
    Kind kind = Kind::Stuck;
    std::string path;    // the semaphore's file
    uid_t owner = 0;     // the file's owner, who (or root) may remove it
    int error = 0;       // the system's error number, for CannotOpen and CannotMap
    long long size = 0;  // the file's size, for WrongSize
};

// The folder in which the C library keeps named semaphores and shared memory.
inline constexpr const char* kSharedMemoryFolder = "/dev/shm";

// Tries every semaphore whose file in `folder` is named "sem." + `namePrefix` + anything:
// each must be taken within `limit` (and is given back at once). Returns the ones that were
// not, with the reason; an empty list when every one answered or none exists. A refusal for
// want of memory or descriptors says nothing about a semaphore and is no finding.
std::vector<SemaphoreProbeFinding> probeSemaphores(const std::string& folder,
                                                   const std::string& namePrefix,
                                                   std::chrono::milliseconds limit);

// The value of the semaphore in the file `path` (0 while it is taken); -1 when the file holds
// no semaphore that can be read.
int semaphoreValue(const std::string& path);

// Gives back the semaphore in the file `path` (one post) when it is taken and `stale`, asked
// with the file locked against every other program doing the same, says that nobody living
// can hold it. True when it was given back.
bool giveBackStaleSemaphore(const std::string& path, const std::function<bool()>& stale);

// The files in `folder` whose names start with `namePrefix`, sorted.
std::vector<std::string> filesStartingWith(const std::string& folder,
                                           const std::string& namePrefix);

// The name of user `uid` ("uid 1234" when it has none).
std::string userName(uid_t uid);

}  // namespace korvane::platform
