#pragma once
// Where the Linux CAPI library reads its configuration (which CAPI it talks to: a local
// controller, or a remote CAPI named by a "REMOTE rcapi HOST PORT" line).

#include <optional>
#include <string>

namespace korvane {

// The remote CAPI that a configuration's "REMOTE <module> <host> <port>" line names (port 0
// or none: 2662, the library's standard port).
struct CapiRemoteServer {
    std::string Host;
    unsigned Port = 2662;
};

// $HOME/.capi20rc when it exists, else /etc/capi20.conf when that exists; empty when there
// is none.
std::string capiConfigFile();

// The remote CAPI that the configuration file `file` names; nothing for a local controller
// (no REMOTE line, or no file).
std::optional<CapiRemoteServer> capiRemoteServer(const std::string& file);

}  // namespace korvane
