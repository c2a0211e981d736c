#pragma once
// At the end of a program that has the Linux CAPI library loaded, the library's exit code
// takes its machine-wide lock, and waits for ever on a lock that a killed CAPI program left
// taken. The guard runs before that code: it tries the lock for a while; a lock that stays
// taken is given back when no other living process uses the library, and otherwise the
// program ends at once with its exit status, without the library's exit code, after saying so
// on standard error. Every program that loads the library installs it.

#include <chrono>

namespace korvane {

// How long the guard tries the lock at the exit.
inline constexpr std::chrono::milliseconds kCapiExitLockWait{2000};

// Installs the guard once per process (further calls do nothing). Not from a program's
// pre-initialisation array: the guard must be installed after the C library registered the
// loader's exit work, so that it runs before it.
void installCapiExitGuard();

}  // namespace korvane
