#pragma once
// What a program started by this one inherits. Every descriptor this program opens itself is
// close-on-exec; a library that opens its own without (the CAPI library's connection to its
// server) has them marked once it has opened them, so that a browser left open cannot keep
// the connection, and with it the application and its calls, alive after this program ended.
// And a started program's child closes every descriptor above the standard three before its
// exec, whatever a library opened meanwhile on another thread.

#include <vector>

namespace korvane::platform {

// The descriptors open in this process, in ascending order.
std::vector<int> openDescriptors();

// Marks the descriptors that a library opens while the object lives close-on-exec when it
// goes; those that were open before are left as they are.
class DescriptorsOpenedMeanwhile {
  public:
    DescriptorsOpenedMeanwhile() : before_(openDescriptors()) {}
    ~DescriptorsOpenedMeanwhile();
    DescriptorsOpenedMeanwhile(const DescriptorsOpenedMeanwhile&) = delete;
    DescriptorsOpenedMeanwhile& operator=(const DescriptorsOpenedMeanwhile&) = delete;

  private:
    std::vector<int> before_;
};

// Marks one descriptor close-on-exec; false when it is no open descriptor.
bool markCloseOnExec(int fd) noexcept;

// For the child between fork and exec (async-signal-safe): closes every descriptor above the
// standard three except `keep` (-1: none).
void closeDescriptorsAboveStandard(int keep = -1) noexcept;

// For the child between fork and exec (async-signal-safe): standard input, output and error
// read from and write to /dev/null. False when /dev/null cannot be opened.
bool standardDescriptorsToNull() noexcept;

}  // namespace korvane::platform
