#include "foundation/end_at_exit.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "foundation/trace.h"

// This module's handle, which the compiler passes for its own thread-local objects too.
extern "C" void* __dso_handle;

namespace korvane {
namespace {

// The armed end; exit() handlers take no argument, so it has to be process-wide.
std::atomic<TEndAtExit*> armed{nullptr};

}  // namespace

// The end as the last thread-local cleanup registered on the arming thread: exit() on that
// thread runs it first of all, before the statics whatever their age. At the thread's own
// end nothing is armed any more.
class TEndAtExit::ThreadEnd {
  public:
    static void registerOnThisThread() {
        if (abi::__cxa_thread_atexit(&ThreadEnd::run, nullptr, &__dso_handle) != 0) {
            throw std::runtime_error("the end at exit could not be registered for this thread");
        }
    }

  private:
    static void run(void*) { TEndAtExit::runArmed(); }
};

TEndAtExit::TEndAtExit(std::function<void()> end) : end_(std::move(end)) {
    TEndAtExit* none = nullptr;
    if (!armed.compare_exchange_strong(none, this)) {
        throw std::logic_error("an end at exit is armed already");
    }
    try {
        ThreadEnd::registerOnThisThread();
        // For an exit() on another thread: registered now, so that it runs before exit()
        // destroys the statics built before.
        if (std::atexit(&TEndAtExit::runArmed) != 0) {
            throw std::runtime_error("the end at exit could not be registered");
        }
    } catch (...) {
        armed.store(nullptr);
        throw;
    }
}

TEndAtExit::~TEndAtExit() {
    TEndAtExit* self = this;
    armed.compare_exchange_strong(self, nullptr);
}

void TEndAtExit::runArmed() {
    TEndAtExit* end = armed.exchange(nullptr);
    if (end == nullptr || !end->end_) {
        return;
    }
    DebugWrite("App:EndAtExit");
    try {
        end->end_();
    } catch (const std::exception& e) {
        DebugWrite(std::string("EXCEPTION TRACED: ") + e.what());
    } catch (...) {
        DebugWrite("EXCEPTION TRACED: unknown exception in the end at exit");
    }
}

}  // namespace korvane
