#pragma once
// What the network saw of one call, on the wall clock: when it was offered, when it was
// connected, when it last left the line (cleared, transferred, parked) and when it ended,
// with the charge the network sent with its clearing and the services used on it. A
// telephone's journal is checked against these records ("calls" on the control channel, and
// one log line as each call ends), so they come from the network's side alone.

#include <chrono>
#include <optional>
#include <string>

#include "tools/isdnsim/diversion_coding.h"

namespace isdnsim {

struct CallRecord {
    using Moment = std::optional<std::chrono::system_clock::time_point>;

    Moment offered;    // the set-up reached the network (outgoing) or the line (incoming)
    Moment connected;  // first answered: by the party (outgoing) or by the line (incoming)
    Moment left;       // the last time no application held the call any more
    Moment cleared;
    std::string chargeSent;  // the charge sent with the clearing ("1.500 EUR", "12 units")
    std::string endedBy;     // "line", "network", "application-gone"
    unsigned holds = 0;
    unsigned parks = 0;
    unsigned resumes = 0;
    bool transferred = false;
    bool conference = false;

    static std::chrono::system_clock::time_point now() { return std::chrono::system_clock::now(); }
    // The charge as the record shows it.
    static std::string chargeText(const ChargeAtEnd& charge);
    // "offered=1718000000.123" and the like: seconds since the epoch with milliseconds, or
    // "-" for a moment that has not come.
    static std::string momentText(const Moment& moment);
};

}  // namespace isdnsim
