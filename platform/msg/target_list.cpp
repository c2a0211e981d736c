/*
 * Keeps a vector of distinct, non-zero target handles and passes messages on through sendMessage
 * and postMessage. Handles leave the vector by remove, called from outside or by the list itself
 * when a delivery shows the target is gone. Both broadcasts walk a copy, because the vector can
 * change under the loop.
 */
#include "platform/msg/target_list.h"

#include <algorithm>

#include "platform/msg/message_loop.h"

namespace korvane::platform {

bool TargetList::add(TargetHandle target) {
    if (target == 0 || contains(target)) {
        return false;
    }
    targets_.push_back(target);
    return true;
}

bool TargetList::remove(TargetHandle target) {
    const auto it = std::find(targets_.begin(), targets_.end(), target);
    if (it == targets_.end()) {
        return false;
    }
    // Erasing shifts the later handles down, which keeps the registration order.
    targets_.erase(it);
    return true;
}

bool TargetList::contains(TargetHandle target) const {
    return std::find(targets_.begin(), targets_.end(), target) != targets_.end();
}

SendResult TargetList::send(TargetHandle target, std::uint32_t msg, WParam wParam, LParam lParam) {
    const SendResult result = sendMessage(target, msg, wParam, lParam);
    // A Cancelled result leaves the handle listed.
    if (result.status == SendStatus::NoTarget) {
        remove(target);
    }
    return result;
}

std::size_t TargetList::sendToAll(std::uint32_t msg, WParam wParam, LParam lParam) {
    std::size_t delivered = 0;
    const std::vector<TargetHandle> snapshot = targets_;  // handlers may change the list
    for (const TargetHandle target : snapshot) {
        // An earlier handler may have removed this target, so membership is checked again just
        // before its turn.
        if (contains(target) && send(target, msg, wParam, lParam).delivered()) {
            ++delivered;
        }
    }
    return delivered;
}

std::size_t TargetList::postToAll(std::uint32_t msg, WParam wParam, LParam lParam) {
    std::size_t queued = 0;
    // The copy keeps the loop's iterators valid when remove erases from targets_ below.
    const std::vector<TargetHandle> snapshot = targets_;
    for (const TargetHandle target : snapshot) {
        if (postMessage(target, msg, wParam, lParam)) {
            ++queued;
        } else {
            remove(target);
        }
    }
    return queued;
}

}  // namespace korvane::platform
