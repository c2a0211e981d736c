#include "platform/base/process_end.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/base/unique_fd.h"

namespace korvane::platform {

bool waitForProcessEnd(pid_t pid, int timeoutMs) {
    if (pid <= 0) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto msLeft = [&] {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(left.count(), 0));
    };
    // A process descriptor turns readable when the process ends, so that no later process
    // given the same pid can be mistaken for it.
    UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const int openError = errno;
    if (process) {
        pollfd ended{process.get(), POLLIN, 0};
        int result = 0;
        do {
            result = ::poll(&ended, 1, msLeft());
        } while (result < 0 && errno == EINTR);
        return result > 0;
    }
    if (openError == ESRCH) {
        return true;
    }
    // A kernel without process descriptors: asked every 20 ms (an ended process that its
    // parent has not reaped yet still counts as running here).
    while (::kill(pid, 0) == 0 || errno != ESRCH) {
        if (msLeft() == 0) {
            return false;
        }
        ::poll(nullptr, 0, 20);
    }
    return true;
}

}  // namespace korvane::platform
