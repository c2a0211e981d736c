// How many destructors this thread has registered with the C library for its end: the
// registrations a thread_local with a destructor makes at its first use on a thread. glibc
// ends the process when such a registration finds no memory, so the code that threads run
// under a shortage registers none. Counted by a stand-in for glibc's registration that the
// test program links (korvane_links_runtime_replacement) and that hands each on.
#pragma once

namespace korvane::testing {

int ThreadExitRegistrations();

}  // namespace korvane::testing
