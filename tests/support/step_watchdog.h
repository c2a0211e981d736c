// Ends the test program with a message when a step does not end in time. A step that hangs
// for good (a wait for a thread that never started, say) would otherwise hold the run until
// CTest's limit and say nothing about where it stood; a hung step cannot be taken back, so
// the program ends at once, saying which step it was.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace korvane::testing {

class StepWatchdog {
  public:
    StepWatchdog(std::string step, std::chrono::seconds bound)
        : step_(std::move(step)), watcher_([this, bound] { watch(bound); }) {}
    ~StepWatchdog() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        watcher_.join();
    }
    StepWatchdog(const StepWatchdog&) = delete;
    StepWatchdog& operator=(const StepWatchdog&) = delete;

  private:
    void watch(std::chrono::seconds bound) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, bound, [this] { return ended_; })) {
            std::fprintf(stderr, "FAILED: the step \"%s\" did not end within %lld s; it hangs\n",
                         step_.c_str(), static_cast<long long>(bound.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    const std::string step_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::thread watcher_;
};

}  // namespace korvane::testing
