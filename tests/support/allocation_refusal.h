// Memory running out, on one thread: after refuseAllocationsOnThisThread(), every operator
// new on the calling thread throws std::bad_alloc, as under a full address space, until the
// thread ends or allowAllocationsOnThisThread(). Other threads allocate as usual. The test
// program links a replacement of the global operator new that heeds it
// (korvane_links_runtime_replacement).
#pragma once

namespace korvane::testing {

void refuseAllocationsOnThisThread();
void allowAllocationsOnThisThread();

}  // namespace korvane::testing
