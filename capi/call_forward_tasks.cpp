/*
 * Holds call-forwarding and deflection requests and moves each through its states: queued, sent,
 * then answered, failed or timed out. Add takes ownership, and Process drives sending, timeouts
 * and removal. The answered state is set by the caller on a task it got from FindTask, and the
 * next pass removes that task.
 */
#include "capi/call_forward_tasks.h"

#include <algorithm>

namespace korvane {

// With HandleBase 32500 and the counter at 300, the sum 32800 gives handle 33.
std::uint32_t TCallForwardTaskList::NextHandle() {
    if (++counter_ > 1000) {
        counter_ = 1;
    }
    return (HandleBase + counter_) % 32767;
}

TCallForwardTask& TCallForwardTaskList::Add(std::unique_ptr<TCallForwardTask> task) {
    tasks_.push_back(std::move(task));
    return *tasks_.back();
}

TCallForwardTask* TCallForwardTaskList::FindTask(std::uint32_t handle) {
    for (auto& task : tasks_) {
        if (task->Handle == handle) {
            return task.get();
        }
    }
    return nullptr;
}

void TCallForwardTaskList::CountByFunction(std::uint32_t function, std::uint32_t& queued,
                                           std::uint32_t& sent) const {
    queued = sent = 0;
    for (const auto& task : tasks_) {
        if (task->Function == function) {
            queued += task->State == kTaskQueued;
            sent += task->State == kTaskSent;
        }
    }
}

std::uint32_t TCallForwardTaskList::CountOutstanding() const {
    std::uint32_t queued = 0;
    std::uint32_t sent = 0;
    CountByFunction(kCFFunctionInterrogate, queued, sent);
    return sent;
}

void TCallForwardTaskList::Process(TickCount now, std::uint32_t maxOutstanding,
                                   const std::function<bool(TCallForwardTask&)>& send,
                                   const std::function<void(TCallForwardTask&)>& finished) {
    // A hook may add tasks; those wait for the next pass.
    const std::size_t count = tasks_.size();
    // A hook that adds a task may make the vector reallocate, but the reference below stays valid
    // because the task itself lives behind a unique_ptr.
    for (std::size_t i = 0; i < count; ++i) {
        TCallForwardTask& task = *tasks_[i];
        // The outstanding count is taken afresh for each task, so with a limit of 1 an
        // interrogation sent here holds back a queued activation behind it in the same pass.
        if (task.State == kTaskQueued &&
            (task.Function == kCFFunctionDeflect || CountOutstanding() < maxOutstanding)) {
            // Marked as sent before it goes out: its answer may be handled before the send
            // returns, and is taken only from a task that waits for it.
            task.SendTick = now;
            task.State = kTaskSent;
            if (!send(task)) {
                task.State = kTaskSendFailed;
                finished(task);
            }
        } else if (task.State == kTaskSent && ticksBetween(task.SendTick, now) > task.Timeout) {
            task.State = kTaskTimedOut;
            finished(task);
        }
    }
    std::erase_if(tasks_, [](const auto& task) { return task->State >= kTaskAnswered; });
}

}  // namespace korvane
