// No descriptor left: for a forked child of a test, which ends with it. The limit of open
// descriptors comes down to the highest in use, and the gaps below it are filled, so that
// every call that needs a new descriptor fails with EMFILE.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>

namespace korvane::testing {

// False when the limit could not be lowered (nothing was used up then).
inline bool useUpDescriptors() {
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            highest = fd;
        }
    }
    const rlimit none{static_cast<rlim_t>(highest + 1), static_cast<rlim_t>(highest + 1)};
    if (::setrlimit(RLIMIT_NOFILE, &none) != 0) {
        return false;
    }
    while (::open("/dev/null", O_RDONLY) >= 0) {
        // the gaps below the limit filled too
    }
    return true;
}

}  // namespace korvane::testing
