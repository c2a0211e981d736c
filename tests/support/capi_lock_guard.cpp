// Linked into every test and benchmark program that links the Linux CAPI library (see
// korvane_link_capi_library): the library is loaded before main and takes its machine-wide
// lock then, so a lock left taken by a killed CAPI program would hang the program without a
// word. The check runs first of all, from the program's pre-initialisation array, which the
// loader runs before any library's initialisation. The library's exit code takes the lock as
// well: the exit guard keeps a lock that got stuck meanwhile from holding up the end.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "capi/shared_lock/capi_exit_guard.h"
#include "capi/shared_lock/capi_shared_lock.h"

namespace {

// The loader calls the entries of the array with the program's arguments.
void checkTheCapiLibraryLock(int argc, char** argv, char** /*environment*/) {
    const std::string problem = korvane::capiSharedLockProblem();
    if (!problem.empty()) {
        const char* program = argc > 0 ? argv[0] : "test";
        const char* slash = std::strrchr(program, '/');
        std::fprintf(stderr, "%s: %s\n", slash != nullptr ? slash + 1 : program, problem.c_str());
        ::_exit(1);
    }
}

// The exit guard must run before the loader's own exit work (which runs the libraries' exit
// code): it is installed from a constructor, after the C library has registered that work,
// and not from the pre-initialisation array, which runs before.
__attribute__((constructor)) void guardTheCapiLibrarysExit() {
    korvane::installCapiExitGuard();
}

}  // namespace

using PreInitEntry = void (*)(int, char**, char**);
__attribute__((section(".preinit_array"), used)) const PreInitEntry korvaneCapiLockGuard =
    checkTheCapiLibraryLock;
