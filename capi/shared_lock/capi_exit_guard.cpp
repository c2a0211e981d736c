/*
 * Registers an exit handler that looks at the CAPI library's lock; when the library is not loaded
 * or the lock shows no problem, the handler returns and the normal exit goes on, otherwise it
 * reports the problem and ends the process itself.
 */
#include "capi/shared_lock/capi_exit_guard.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "capi/shared_lock/capi_lock_recovery.h"
#include "capi/shared_lock/capi_shared_lock.h"

namespace korvane {
namespace {

// Whether the library is loaded in this process (its exit code would run).
bool capiLibraryLoaded() {
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so asking does
    // not load it; the reference gained is dropped again below.
    void* handle = ::dlopen("libcapi20.so.3", RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    ::dlclose(handle);
    return true;
}

void guardTheExit(int status, void*) {
    if (!capiLibraryLoaded()) {
        return;
    }
    std::vector<std::string> givenBack;
    const auto problem =
        findCapiSharedLockProblem(kCapiExitLockWait, platform::kSharedMemoryFolder, &givenBack);
    if (!givenBack.empty()) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                     capiLocksGivenBackText(givenBack, true).c_str());
    }
    if (!problem) {
        return;
    }
    std::fprintf(stderr, "%s: %s\nThe program ends without the CAPI library's exit code.\n",
                 program_invocation_short_name, problem->text(true).c_str());
    // _exit does not flush the stdio buffers, so pending output is written first.
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace

void installCapiExitGuard() {
    static std::once_flag installed;
    // on_exit rather than atexit, because it hands the handler the exit status that _exit needs.
    std::call_once(installed, [] { ::on_exit(guardTheExit, nullptr); });
}

}  // namespace korvane
