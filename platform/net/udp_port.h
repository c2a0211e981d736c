#pragma once
// Whether a UDP port can be opened here: a socket bound to it for a moment, on any address and
// without sharing, as the remote control binds its listen port.

#include <cstdint>

namespace korvane::platform {

// 0 when a socket could be bound to `port` now (and was closed again); else the system's
// error (EADDRINUSE: another socket has it).
int udpPortBindError(std::uint16_t port);

}  // namespace korvane::platform
