// The queue of call-forwarding and deflection requests: one task per request, matched to
// its answer by its handle (which is also the invoke id of its operation), sent one at a
// time from the CAPI timer and timed out when no answer comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "capi/coding/capi_struct.h"
#include "platform/base/clock.h"

namespace korvane {

// The functions a task carries (the CAPI supplementary-service codes).
enum TCallForwardFunction : std::uint32_t {
    kCFFunctionActivate = 9,
    kCFFunctionDeactivate = 10,
    kCFFunctionInterrogate = 11,
    kCFFunctionDeflect = 13,
};

enum TCallForwardTaskState : std::uint8_t {
    kTaskQueued = 0,
    kTaskSent = 1,
    kTaskAnswered = 2,
    kTaskSendFailed = 3,
    kTaskTimedOut = 4,
};

struct TCallForwardTask {
    std::uint32_t Line = 0;
    std::uint32_t Handle = 0;
    std::uint32_t Function = 0;
    std::uint8_t State = kTaskQueued;
    std::uint32_t Address = 0;  // controller (9..11) or the call's PLCI (13)
    CapiHeldStruct FacilityElement;
    CapiHeldStruct FacilityParameter;
    TickCount SendTick = 0;
    std::uint32_t Timeout = 0;
    std::uint32_t Cookie = 0;
};

class TCallForwardTaskList {
  public:
    // Handles run from HandleBase + 1 to HandleBase + 1000 and wrap, reduced modulo 32767
    // so that every invoke id stays a small positive INTEGER.
    std::uint32_t NextHandle();
    std::uint32_t HandleBase = 0;

    TCallForwardTask& Add(std::unique_ptr<TCallForwardTask> task);
    TCallForwardTask* FindTask(std::uint32_t handle);
    // The tasks of the function that are queued and that await their answer.
    void CountByFunction(std::uint32_t function, std::uint32_t& queued, std::uint32_t& sent) const;
    // Forwarding interrogations awaiting their answer: they hold the queue back.
    std::uint32_t CountOutstanding() const;
    std::size_t Count() const { return tasks_.size(); }
    const TCallForwardTask& Task(std::size_t index) const { return *tasks_[index]; }
    void Clear() { tasks_.clear(); }

    // One pass over the tasks in order: a queued task is sent (send returns false when it
    // could not be put) unless maxOutstanding interrogations await their answer (a deflection
    // is never held back: the call rings only for a while); a sent task whose answer did
    // not come within its Timeout times out. finished is called for every task that failed
    // to send or timed out; tasks that reached an end are removed after the pass.
    void Process(TickCount now, std::uint32_t maxOutstanding,
                 const std::function<bool(TCallForwardTask&)>& send,
                 const std::function<void(TCallForwardTask&)>& finished);

  private:
    std::uint32_t counter_ = 0;
    std::vector<std::unique_ptr<TCallForwardTask>> tasks_;
};

}  // namespace korvane
