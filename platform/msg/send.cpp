// Posting, sending and invoking across threads.
#include <stop_token>

#include "platform/msg/loop_core.h"
#include "platform/msg/message_loop.h"

namespace korvane::platform {

bool SendRequest::start() {
    std::lock_guard guard(mutex_);
    if (state_ != State::Queued) {
        return false;
    }
    state_ = State::Running;
    return true;
}

void SendRequest::finish(SendStatus status, LResult result, std::exception_ptr error) {
    {
        std::lock_guard guard(mutex_);
        state_ = State::Finished;
        result_ = {status, result};
        error_ = std::move(error);
    }
    notifySender();
}

void SendRequest::notifySender() const {
    if (waiter) {
        waiter->notify();
    }
}

bool SendRequest::cancel(SendStatus status, bool notify) {
    {
        std::lock_guard guard(mutex_);
        if (state_ != State::Queued) {
            return false;
        }
        state_ = State::Finished;
        result_ = {status, 0};
    }
    if (notify) {
        notifySender();
    }
    return true;
}

bool SendRequest::finished() const {
    std::lock_guard guard(mutex_);
    return state_ == State::Finished;
}

SendResult SendRequest::result() const {
    std::lock_guard guard(mutex_);
    if (error_) {
        std::rethrow_exception(error_);
    }
    return result_;
}

bool SendRequest::execute() {
    if (!start()) {
        return false;
    }
    try {
        if (target) {
            if (!target->alive.load()) {
                finish(SendStatus::NoTarget, 0, nullptr);
                return false;
            }
            const LResult result = target->procedure(message);
            finish(SendStatus::Delivered, result, nullptr);
        } else {
            call();
            finish(SendStatus::Delivered, 0, nullptr);
        }
    } catch (...) {
        if (!waiter) {
            finish(SendStatus::Delivered, 0, nullptr);
            throw;
        }
        finish(SendStatus::Delivered, 0, std::current_exception());
    }
    return true;
}

std::shared_ptr<Waiter> senderWaiter(LoopCore* own) {
    if (own != nullptr) {
        return own->waiter;
    }
    // A thread_local, not a thread slot: its destructor keeps a library that a host unloads
    // (the telephony provider) in memory until the thread ends, where a slot's would be
    // called after the library went. Its first use registers that destructor, which takes a
    // little memory; the C library ends the process when there is none at that moment.
    thread_local const std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();
    return waiter;
}

SendResult awaitRequest(const std::shared_ptr<SendRequest>& request, LoopCore* own,
                        std::stop_token stop) {
    Waiter& w = *request->waiter;
    // Registered before the lock is taken: a stop that is already requested runs the
    // callback at once, and the callback takes the lock.
    std::stop_callback wakeOnStop(stop, [&w] { w.notify(); });
    bool stopHandled = false;
    // What a send that nobody waits for threw while this thread served it; it goes to
    // this thread once its own request has ended.
    std::exception_ptr servedError;
    std::unique_lock lock(w.mutex);
    while (true) {
        w.cv.wait(lock, [&] {
            return request->finished() || (own != nullptr && !own->sends.empty()) ||
                   (!stopHandled && stop.stop_requested());
        });
        if (request->finished()) {
            break;
        }
        if (own != nullptr && !own->sends.empty()) {
            lock.unlock();
            try {
                own->serveSends();
            } catch (...) {
                if (!servedError) {
                    servedError = std::current_exception();
                }
            }
            lock.lock();
            continue;
        }
        stopHandled = true;
        if (request->cancel(SendStatus::Cancelled, false)) {
            break;
        }
        // The target has begun to handle it: wait for the end, so that whatever the
        // parameters point at stays valid.
    }
    lock.unlock();
    if (servedError) {
        std::rethrow_exception(servedError);
    }
    return request->result();
}

bool postMessage(TargetHandle target, std::uint32_t msg, WParam wParam, LParam lParam) {
    const auto record = findTarget(target);
    if (!record || !record->alive.load()) {
        return false;
    }
    const auto core = record->loop.lock();
    return core && core->enqueuePost({record, {msg, wParam, lParam}});
}

bool sendNotifyMessage(TargetHandle target, std::uint32_t msg, WParam wParam, LParam lParam) {
    const auto record = findTarget(target);
    if (!record || !record->alive.load()) {
        return false;
    }
    const auto core = record->loop.lock();
    if (!core) {
        return false;
    }
    const Message message{msg, wParam, lParam};
    if (core->thread == std::this_thread::get_id()) {
        record->procedure(message);
        return true;
    }
    auto request = std::make_shared<SendRequest>();
    request->target = record;
    request->message = message;
    return core->enqueueSend(request);
}

SendResult sendMessage(TargetHandle target, std::uint32_t msg, WParam wParam, LParam lParam,
                       std::stop_token stop) {
    const auto record = findTarget(target);
    if (!record || !record->alive.load()) {
        return {SendStatus::NoTarget, 0};
    }
    const auto core = record->loop.lock();
    if (!core) {
        return {SendStatus::NoTarget, 0};
    }
    const Message message{msg, wParam, lParam};
    if (core->thread == std::this_thread::get_id()) {
        return {SendStatus::Delivered, record->procedure(message)};
    }
    const auto own = currentCore();
    auto request = std::make_shared<SendRequest>();
    request->target = record;
    request->message = message;
    request->waiter = senderWaiter(own.get());
    if (!core->enqueueSend(request)) {
        return {SendStatus::Cancelled, 0};
    }
    return awaitRequest(request, own.get(), std::move(stop));
}

}  // namespace korvane::platform
