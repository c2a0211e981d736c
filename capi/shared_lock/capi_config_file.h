#pragma once
// Where the Linux CAPI library reads its configuration (which CAPI it talks to: a local
// controller, or a remote CAPI named by a "REMOTE rcapi HOST PORT" line).

#include <string>

namespace korvane {

// $HOME/.capi20rc when it exists, else /etc/capi20.conf when that exists; empty when there
// is none.
std::string capiConfigFile();

}  // namespace korvane
