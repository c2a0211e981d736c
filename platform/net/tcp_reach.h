#pragma once
// Whether a TCP server answers, found out within a time limit: a connect to a host that is
// switched off or cut off waits for minutes (the kernel's retries of its first packet), and a
// program must not wait that long for a server it only means to use.

#include <chrono>
#include <string>

namespace korvane::platform {

enum class TcpReach {
    Answers,  // the server took the connection
    Refused,  // an answer all the same: nobody listens, the host is unknown, no route
    Silent,   // nothing within the limit: a connect would wait for minutes
};

// Connects to `host` (a name or an address) on `port` and closes the connection at once.
TcpReach tcpServerReach(const std::string& host, unsigned port, std::chrono::milliseconds limit);

}  // namespace korvane::platform
