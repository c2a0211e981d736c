// Helpers of the provider tests: a recorder of what the provider reports to TAPI (the
// callbacks are plain functions, so one recorder is current at a time), and a telephony
// service side for the request path.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tsp/tapi.h"

namespace korvane::testing {

struct ReportedEvent {
    HTAPICALL call = nullptr;
    DWORD message = 0;
    DWORD_PTR param1 = 0;
    DWORD_PTR param2 = 0;
    DWORD_PTR param3 = 0;
};

class TapiRecorder {
  public:
    TapiRecorder() { current() = this; }
    ~TapiRecorder() { current() = nullptr; }
    TapiRecorder(const TapiRecorder&) = delete;
    TapiRecorder& operator=(const TapiRecorder&) = delete;

    static void completion(DRV_REQUESTID id, LONG result) {
        auto* self = current();
        std::lock_guard lock(self->mutex_);
        self->completions_.emplace_back(id, result);
        self->changed_.notify_all();
    }
    static void event(HTAPILINE, HTAPICALL call, DWORD message, DWORD_PTR p1, DWORD_PTR p2,
                      DWORD_PTR p3) {
        auto* self = current();
        if (message == tapi::LINE_NEWCALL && p2 != 0) {
            *reinterpret_cast<HTAPICALL*>(p2) = self->newCall;
        }
        if (self->onEvent) {
            self->onEvent(message, p1);
        }
        std::lock_guard lock(self->mutex_);
        self->events_.push_back({call, message, p1, p2, p3});
        self->changed_.notify_all();
    }

    std::vector<std::pair<DRV_REQUESTID, LONG>> completions() {
        std::lock_guard lock(mutex_);
        return completions_;
    }
    std::vector<ReportedEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The states of the LINE_CALLSTATE events, in order.
    std::vector<DWORD> states() {
        std::vector<DWORD> result;
        for (const auto& e : events()) {
            if (e.message == tapi::LINE_CALLSTATE) {
                result.push_back(static_cast<DWORD>(e.param1));
            }
        }
        return result;
    }
    // Waits (at most 5 s of real time: the reports come from the comm thread) until `count`
    // call states were reported.
    bool awaitStates(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
            std::size_t n = 0;
            for (const auto& e : events_) {
                n += e.message == tapi::LINE_CALLSTATE ? 1 : 0;
            }
            return n >= count;
        });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
        completions_.clear();
    }

    HTAPICALL newCall = nullptr;  // what LINE_NEWCALL answers
    std::function<void(DWORD message, DWORD_PTR param1)> onEvent;

  private:
    static TapiRecorder*& current() {
        static TapiRecorder* instance = nullptr;
        return instance;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<DRV_REQUESTID, LONG>> completions_;
    std::vector<ReportedEvent> events_;
};

// Handles that TAPI would give.
inline HTAPILINE tapiLine() {
    static int line = 0;
    return reinterpret_cast<HTAPILINE>(&line);
}
inline HTAPICALL tapiCall(int which = 0) {
    static int calls[4] = {};
    return reinterpret_cast<HTAPICALL>(&calls[which]);
}

}  // namespace korvane::testing
