#include "foundation/win32_thread.h"

#include <exception>
#include <string>
#include <typeinfo>

#include "foundation/class_name.h"
#include "foundation/trace.h"
#include "platform/base/thread_start.h"

namespace korvane {

namespace {

// Says in the trace that `thread`'s body ended by an exception (`why`, when it has a text).
// Never throws: the exception may be the memory running out, and a second one while the
// first is handled would end the program.
void traceThreadEnd(const TWin32Thread& thread, const char* why) noexcept {
    try {
        DebugWrite("Thread " + className(typeid(thread)) + " ended by an exception" +
                   (why != nullptr ? std::string(": ") + why : std::string()));
    } catch (...) {
        // no memory even for the trace line: the thread ends unsaid
    }
}

}  // namespace

TWin32Thread::TWin32Thread(std::uint32_t param, Clock& clock) : param_(param), clock_(clock) {}

TWin32Thread::~TWin32Thread() {
    if (!thread_.joinable()) {
        return;
    }
    // The running thread holds the object until its body has returned, so when the last
    // reference goes elsewhere the body is over and the join is immediate.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void TWin32Thread::Start() {
    std::lock_guard guard(mutex_);
    if (started_) {
        return;
    }
    thread_ = platform::startThread([self = shared_from_this()] {
        // A plain reference: typeid of a call's result (shared_ptr's operator*) warns.
        const auto& thread = *self;
        try {
            self->Execute();
        } catch (const std::exception& e) {
            traceThreadEnd(thread, e.what());
        } catch (...) {
            traceThreadEnd(thread, nullptr);
        }
        std::lock_guard finished(self->mutex_);
        self->finished_ = true;
        self->finishedCv_.notify_all();
    });
    started_ = true;
}

void TWin32Thread::Terminate() {
    stop_.request_stop();
}

bool TWin32Thread::Stop(Millis timeoutMs) {
    Terminate();
    std::unique_lock lock(mutex_);
    if (!started_ || !thread_.joinable()) {
        return true;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        return false;
    }
    if (clock_.waitFor(lock, finishedCv_, timeoutMs, [this] { return finished_; })) {
        std::thread ending = std::move(thread_);
        lock.unlock();
        ending.join();
        return true;
    }
    thread_.detach();
    lock.unlock();
    DebugWrite("Thread " + className(typeid(*this)) + " did not end within " +
               std::to_string(timeoutMs) + " ms; it is left to end on its own");
    return false;
}

std::thread::id TWin32Thread::ThreadId() const {
    std::lock_guard guard(mutex_);
    return thread_.get_id();
}

bool TWin32Thread::Running() const {
    std::lock_guard guard(mutex_);
    return started_ && !finished_;
}

void TWin32EventThread::Terminate() {
    TWin32Thread::Terminate();
    Signal();
}

void TWin32EventThread::Signal() {
    std::lock_guard guard(eventMutex_);
    event_ = true;
    eventCv_.notify_all();
}

bool TWin32EventThread::WaitForEvent(Millis timeoutMs) {
    std::unique_lock lock(eventMutex_);
    const bool set = clock().waitFor(lock, eventCv_, timeoutMs, [this] { return event_; });
    event_ = false;
    return set;
}

}  // namespace korvane
