#pragma once
// Which living processes map a file: the kernel lists every mapping of a process in
// /proc/PID/maps with the file's device and inode. A lock that lives in a shared mapping
// (a POSIX named semaphore) can be held only by a process that maps it, so a taken lock that
// no living process maps was left by a process that ended.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace korvane::platform {

struct FileMappers {
    // The processes that map one of the files (without the one left out).
    std::vector<pid_t> processes;
    // False when the mappings of some process could not be read (another user's, without
    // the right to), or when the process table hides processes: then nobody can say that no
    // process maps the files.
    bool complete = true;
};

// The living processes, other than `except` and the system's first process (init), that map
// any of `files` (files that do not exist are left out). Where the process table `proc` hides
// other users' processes from this one (mounted with hidepid), the answer is incomplete.
// A process whose mappings are refused for a moment is looked at again after `pause` (a few
// milliseconds when none is given; a test waits for what it arranged instead).
FileMappers processesMapping(const std::vector<std::string>& files, pid_t except,
                             const std::string& proc = "/proc",
                             const std::function<void()>& pause = {});

// Whether the kernel's process table mounted at `proc` may hide processes from this process:
// mounted with hidepid, without the right to see them all (tracing any process, or the
// mount's group). False for a folder that is no process table.
bool procHidesProcesses(const std::string& proc = "/proc");

}  // namespace korvane::platform
