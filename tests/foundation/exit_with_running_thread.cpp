// A child process for the test of the process's end: a thread waits on the steady clock
// while exit() destroys the statics. The stop of the thread is registered with exit() before
// anything else is built, so it runs after every static has gone, and it still needs the
// clock: Stop waits through it. Prints "stopped after the statics" and ends with 0 when the
// thread ended cleanly; a clock that went with the statics shows as a sanitizer report or a
// pure virtual call.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/win32_thread.h"

namespace {

class PollingThread : public korvane::TWin32EventThread {
  protected:
    void Execute() override {
        std::puts("thread waits on the clock");
        std::fflush(stdout);
        while (!Terminated()) {
            WaitForEvent(1);
        }
    }
};

std::shared_ptr<PollingThread>& thread() {
    static auto* held = new std::shared_ptr<PollingThread>;  // outlives the statics
    return *held;
}

void stopAfterTheStatics() {
    const bool stopped = thread()->Stop(10000);
    std::puts(stopped ? "stopped after the statics" : "the thread did not stop");
    std::fflush(stdout);
    if (!stopped) {
        std::_Exit(1);
    }
}

}  // namespace

int main() {
    // First of all: exit() runs it after it has destroyed every static built later.
    std::atexit(&stopAfterTheStatics);
    thread() = korvane::TWin32Thread::Create<PollingThread>(false);
    std::exit(0);
}
