// What the telephone says when its remote control cannot open its UDP listen port, in German
// or English (Windows-1252): who holds the port, that commands sent to it do not reach this
// telephone, and what to do. The long text is said once at the start; the note stands on the
// options page beside the port.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// Why the remote control cannot listen on `port`: the system's error of the bind (EADDRINUSE:
// another socket has it) and the users whose sockets hold the port (empty: not known).
struct TRemotePortFailure {
    std::uint16_t Port = 0;
    int Error = 0;
    std::vector<uid_t> Owners;
};

// The failure, its consequence and what the user can do.
std::string RemotePortFailureText(bool english, const TRemotePortFailure& failure);
// A short note for the options page: the port is taken, by whom, and what to do.
std::string RemotePortTakenNote(bool english, const TRemotePortFailure& failure);
// The caption of the message: "Fernsteuerung" / "Remote control".
std::string RemoteControlCaption(bool english);

}  // namespace korvane
