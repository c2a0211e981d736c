// Starting a thread can fail: the system has no memory left for its stack (a limit on the
// address space) or no room for another thread (a limit on processes). std::thread then
// throws std::system_error and nothing runs, and an owner that waits for that thread later
// waits for ever. Every thread of the program starts through startThread or startJThread,
// which throw as std::thread does but with a message that says what failed and what to do,
// so that each owner can leave a consistent state behind (no thread to join, the service
// off, the failure reported).
//
// Tests play such a machine with ThreadStartRefusal: while one lives, every start of the
// process fails as the system's refusal does.
#pragma once

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace korvane::platform {

// The failure of a thread start: a system_error with the system's number, of a type of its
// own, so that a message to the user can say that no thread could be started rather than
// only the number's words ("Resource temporarily unavailable").
class EThreadStartFailure : public std::system_error {
  public:
    using std::system_error::system_error;
};

// Throws the refusal while a ThreadStartRefusal lives; nothing otherwise.
void checkThreadStartAllowed();
// The std::system_error of a start that failed with `error`, saying so in its message.
[[noreturn]] void throwThreadStartFailure(const std::system_error& error);

template <typename Function, typename... Args>
std::thread startThread(Function&& function, Args&&... args) {
    checkThreadStartAllowed();
    try {
        return std::thread(std::forward<Function>(function), std::forward<Args>(args)...);
    } catch (const std::system_error& error) {
        throwThreadStartFailure(error);
    }
}

template <typename Function, typename... Args>
std::jthread startJThread(Function&& function, Args&&... args) {
    checkThreadStartAllowed();
    try {
        return std::jthread(std::forward<Function>(function), std::forward<Args>(args)...);
    } catch (const std::system_error& error) {
        throwThreadStartFailure(error);
    }
}

// While one lives, every thread start of this process fails (EAGAIN, as when the system has
// no room for another thread). For tests; they may nest.
class ThreadStartRefusal {
  public:
    ThreadStartRefusal();
    ~ThreadStartRefusal();
    ThreadStartRefusal(const ThreadStartRefusal&) = delete;
    ThreadStartRefusal& operator=(const ThreadStartRefusal&) = delete;
};

}  // namespace korvane::platform
