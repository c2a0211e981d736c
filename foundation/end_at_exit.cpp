#include "foundation/end_at_exit.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "foundation/trace.h"

namespace korvane {
namespace {

// The armed end; exit() handlers take no argument, so it has to be process-wide.
std::atomic<TEndAtExit*> armed{nullptr};

}  // namespace

TEndAtExit::TEndAtExit(std::function<void()> end) : end_(std::move(end)) {
    TEndAtExit* none = nullptr;
    if (!armed.compare_exchange_strong(none, this)) {
        throw std::logic_error("an end at exit is armed already");
    }
    // Registered now, so that it runs before exit() destroys the statics built before.
    if (std::atexit(&TEndAtExit::runArmed) != 0) {
        armed.store(nullptr);
        throw std::runtime_error("the end at exit could not be registered");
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
