/*
 * Keeps descriptors from leaking into started programs, either by closing them by number or by
 * marking them close-on-exec. openDescriptors lists what is open in ascending order, and
 * DescriptorsOpenedMeanwhile compares such a list with its earlier one when it is destroyed. The
 * closing functions build no list and allocate nothing, so they can run between fork and exec.
 */
#include "platform/base/inherited_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace korvane::platform {
namespace {

// Where the kernel lists this process's descriptors.
constexpr const char* kOwnDescriptors = "/proc/self/fd";

// The highest descriptor number worth looking at without /proc.
int descriptorLimit() noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(INT_MAX)) {
        return 65536;
    }
    return static_cast<int>(limit.rlim_cur);
}

// A descriptor number from a folder entry's name; -1 for "." and "..".
int descriptorNumber(const char* name) noexcept {
    if (*name == '\0') {
        return -1;
    }
    long value = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        // Checked before multiplying, so the value cannot grow without bound. 214748364 still
        // passes, and a following 8 makes 2147483648, which the final check turns away.
        if (*c < '0' || *c > '9' || value > INT_MAX / 10) {
            return -1;
        }
        value = value * 10 + (*c - '0');
    }
    return value > INT_MAX ? -1 : static_cast<int>(value);
}

// Closes `first` to `last`, both included; an empty range does nothing. Tries the single system
// call first and falls through to the slower ways when the kernel refuses it.
void closeRange(int first, int last) noexcept {
    if (first > last) {
        return;
    }
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0) ==
        0) {
        return;
    }
#endif
    // An older kernel: the entries of /proc/self/fd, read with the bare system call (no
    // allocation between fork and exec), else every number up to the limit.
    const int folder = ::open(kOwnDescriptors, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        alignas(8) char buffer[4096];
        for (;;) {
            const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            for (long offset = 0; offset < got;) {
                // struct linux_dirent64: inode (8), offset (8), record length (2), type (1),
                // name.
                std::uint16_t length = 0;
                __builtin_memcpy(&length, buffer + offset + 16, sizeof length);
                const int fd = descriptorNumber(buffer + offset + 19);
                // The folder's own descriptor is spared while it is being read and closed after
                // the loop.
                if (fd >= first && fd <= last && fd != folder) {
                    ::close(fd);
                }
                offset += length;
            }
        }
        ::close(folder);
        return;
    }
    // The limit is one more than the highest number allowed: 1024 means the last descriptor is
    // 1023.
    const int limit = std::min(last, descriptorLimit() - 1);
    for (int fd = first; fd <= limit; ++fd) {
        ::close(fd);
    }
}

}  // namespace

std::vector<int> openDescriptors() {
    std::vector<int> open;
    if (DIR* folder = ::opendir(kOwnDescriptors)) {
        const int own = ::dirfd(folder);
        while (const dirent* entry = ::readdir(folder)) {
            const int fd = descriptorNumber(entry->d_name);
            // The listing's own descriptor shows up in it but is closed before the return, so it
            // is left out.
            if (fd >= 0 && fd != own) {
                open.push_back(fd);
            }
        }
        ::closedir(folder);
    } else {
        const int limit = descriptorLimit();
        for (int fd = 0; fd < limit; ++fd) {
            if (::fcntl(fd, F_GETFD) >= 0) {
                open.push_back(fd);
            }
        }
    }
    // Folder order is not promised to be numeric, and the binary search in the destructor below
    // needs ascending numbers.
    std::sort(open.begin(), open.end());
    return open;
}

bool markCloseOnExec(int fd) noexcept {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) {
        return false;
    }
    return (flags & FD_CLOEXEC) != 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

// Marks every descriptor whose number is not in `before_`, which must be sorted. A failed marking
// is ignored, and no exception leaves the destructor.
DescriptorsOpenedMeanwhile::~DescriptorsOpenedMeanwhile() {
    try {
        for (const int fd : openDescriptors()) {
            if (!std::binary_search(before_.begin(), before_.end(), fd)) {
                markCloseOnExec(fd);
            }
        }
    } catch (...) {
        // Out of memory for the list: the started programs' children still close them.
    }
}

// Spares 0 to 2 and `keep`: with 5 it closes 3 to 4, then 6 upwards. With 3 the first range is 3
// to 2 and so empty; any `keep` below 3, such as -1, spares nothing more.
void closeDescriptorsAboveStandard(int keep) noexcept {
    constexpr int kFirst = STDERR_FILENO + 1;
    if (keep < kFirst) {
        closeRange(kFirst, INT_MAX);
        return;
    }
    closeRange(kFirst, keep - 1);
    if (keep < INT_MAX) {
        closeRange(keep + 1, INT_MAX);
    }
}

bool standardDescriptorsToNull() noexcept {
    // Opened without close-on-exec, because this descriptor may itself become a standard one that
    // has to survive exec.
    const int nowhere = ::open("/dev/null", O_RDWR);
    if (nowhere < 0) {
        return false;
    }
    bool done = true;
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // open returns the lowest free number, so with descriptor 0 closed `nowhere` is 0 and
        // already in place. For the same reason it is closed below only when it lies above 2.
        if (nowhere != standard && ::dup2(nowhere, standard) < 0) {
            done = false;
        }
    }
    if (nowhere > STDERR_FILENO) {
        ::close(nowhere);
    }
    return done;
}

}  // namespace korvane::platform
