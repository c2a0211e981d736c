// The comm thread: one per library while the line is open. It owns a message loop on which
// the server window lives, and runs until it is asked to end. No wait on it is unbounded and
// it is never killed: a thread that does not end in time is left to end on its own.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/msg/message_loop.h"

namespace korvane::tsp {

// How long the provider waits for the comm thread and for the server window.
inline constexpr int kCommWaitMs = 5000;

class CommThread {
  public:
    // Runs on the new thread: true when the server is ready.
    using Init = std::function<bool(platform::MessageLoop&)>;
    using Done = std::function<void()>;

    CommThread() = default;
    ~CommThread() { stop(); }
    CommThread(const CommThread&) = delete;
    CommThread& operator=(const CommThread&) = delete;

    // Starts the thread, runs `init` on it and waits (at most kCommWaitMs) for its answer.
    // False when the thread could not be made, `init` failed or did not answer in time;
    // the thread is then stopped again.
    bool start(Init init, Done done);
    // Ends the thread's loop (running `done` on it) and waits at most kCommWaitMs; false when
    // the thread is still running then (it is left to end on its own).
    bool stop();

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        platform::MessageLoop* loop = nullptr;
        bool started = false;
        bool ready = false;
        bool ended = false;
        bool cancelled = false;  // stop() came before the loop ran
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// SendMessage from a TSPI function to the server window: bounded by kCommWaitMs until the
// server takes the message (once taken, it is waited for, so that the record stays valid).
platform::SendResult sendToServer(platform::TargetHandle target, std::uint32_t msg,
                                  platform::WParam wParam, platform::LParam lParam);

}  // namespace korvane::tsp
