/*
 * Runs a message loop on a thread of its own and bounds the waits of other threads on it.
 * CommThread::start and stop talk to the thread through a State that both sides own, guarded by
 * its mutex, with one condition variable for its changes. The thread reports first that
 * initialisation is over and later that it has ended. sendToServer bounds a single message
 * instead, with a watchdog that cancels it.
 */
#include "tsp/comm_thread.h"

#include <chrono>
#include <stop_token>
#include <system_error>

#include "platform/base/thread_start.h"
#include "tsp/trace.h"

namespace korvane::tsp {

// A thread from an earlier start is stopped first. If initialisation and the stop that follows
// both run out of time, the call takes about twice kCommWaitMs.
bool CommThread::start(Init init, Done done) {
    stop();
    // Shared with the thread, which may be detached and then outlive this object; the lambda must
    // therefore not capture `this`.
    auto state = std::make_shared<State>();
    try {
        thread_ = platform::startThread([state, init = std::move(init), done = std::move(done)] {
            {
                platform::MessageLoop loop;
                const bool ready = init(loop);
                bool run = false;
                {
                    // Looking at `cancelled` and publishing the loop happen under one lock, so
                    // stop() either finds a loop to quit or has its cancellation seen here.
                    std::lock_guard lock(state->mutex);
                    run = ready && !state->cancelled;
                    state->loop = run ? &loop : nullptr;
                    state->ready = run;
                    state->started = true;
                }
                state->changed.notify_all();
                if (run) {
                    loop.run();
                }
                // Depends on `ready`, not on `run`: what a successful `init` set up is also undone
                // when a cancellation kept the loop from running.
                if (ready) {
                    done();
                }
                // The loop is withdrawn before it is destroyed at the end of this block. As stop()
                // calls quit() under the same mutex, it cannot reach a dead loop.
                std::lock_guard lock(state->mutex);
                state->loop = nullptr;
            }
            // `ended` is set outside the block, so it also means that the loop has been destroyed.
            std::lock_guard lock(state->mutex);
            state->ended = true;
            state->changed.notify_all();
        });
    } catch (const std::system_error& e) {
        TraceLine(std::string("the comm thread could not be started: ") + e.what());
        return false;
    }
    state_ = state;
    bool ready = false;
    {
        std::unique_lock lock(state->mutex);
        state->changed.wait_for(lock, std::chrono::milliseconds(kCommWaitMs),
                                [&] { return state->started; });
        ready = state->ready;
    }
    if (!ready) {
        stop();
    }
    return ready;
}

bool CommThread::stop() {
    if (!state_) {
        return true;
    }
    bool ended = false;
    {
        // wait_for gives the mutex up while it waits; the thread needs it to withdraw the loop and
        // set `ended`.
        std::unique_lock lock(state_->mutex);
        state_->cancelled = true;
        if (state_->loop != nullptr) {
            state_->loop->quit();
        }
        ended = state_->changed.wait_for(lock, std::chrono::milliseconds(kCommWaitMs),
                                         [&] { return state_->ended; });
    }
    if (ended) {
        thread_.join();
    } else {
        TraceLine("the comm thread did not end in time; it is left to end on its own");
        thread_.detach();
    }
    state_.reset();
    return ended;
}

platform::SendResult sendToServer(platform::TargetHandle target, std::uint32_t msg,
                                  platform::WParam wParam, platform::LParam lParam) {
    // Declared before the watchdog, which holds a reference to it: the jthread is destroyed, and
    // so joined, first.
    std::stop_source giveUp;
    std::jthread watchdog;
    try {
        watchdog = platform::startJThread([&giveUp](std::stop_token done) {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            // Nothing notifies this condition, so the wait ends by timeout or by the stop request
            // after the send. Only the timeout may cancel the message.
            if (!never.wait_for(lock, done, std::chrono::milliseconds(kCommWaitMs),
                                [] { return false; }) &&
                !done.stop_requested()) {
                giveUp.request_stop();
            }
        });
    } catch (const std::system_error& e) {
        // Without the watchdog the wait for the server would have no bound: not sent.
        TraceLine(std::string("a message to the server was not sent: ") + e.what());
        return {platform::SendStatus::Cancelled, 0};
    }
    const auto result = platform::sendMessage(target, msg, wParam, lParam, giveUp.get_token());
    // Wakes the watchdog at once; otherwise joining it could take the rest of kCommWaitMs.
    watchdog.request_stop();
    return result;
}

}  // namespace korvane::tsp
