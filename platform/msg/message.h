// Messages and the handles of the targets that receive them.
#pragma once

#include <cstdint>
#include <functional>

namespace korvane::platform {

// Identifies a message target across threads; 0 is no target. Handles are never reused
// while the process runs, so a stale handle can only miss, never reach another target.
using TargetHandle = std::uintptr_t;
// Message parameters are pointer-sized, so that a parameter may carry a pointer.
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

struct Message {
    std::uint32_t Msg = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

// A timer's message: wParam is the timer id.
inline constexpr std::uint32_t kWmTimer = 0x0113;
// First message number free for the program's own messages.
inline constexpr std::uint32_t kWmUser = 0x0400;

// The handler of a target (its window procedure). Runs on the thread of the target's loop.
using MessageProcedure = std::function<LResult(const Message&)>;

enum class SendStatus {
    Delivered,  // the target handled the message; `result` is its answer
    NoTarget,   // the target does not exist (any more); nothing was handled
    Cancelled,  // the loop shut down or the sender's stop was requested before the target
                // took the message; nothing was handled
};

struct SendResult {
    SendStatus status = SendStatus::NoTarget;
    LResult result = 0;

    bool delivered() const { return status == SendStatus::Delivered; }
    explicit operator bool() const { return delivered(); }
};

}  // namespace korvane::platform
