// What the telephone says about its link to CAPI, in German or English (Windows-1252): the
// network gone, CAPI reached again, and CAPI not reachable at the start. Each names what
// happened, with the remote CAPI server where the library's configuration names one, and
// what the user can do.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// The CAPI server closed the connection (or went away); `callsEnded` calls were up.
std::string CapiNetworkGoneText(bool english, const std::string& server, std::uint32_t callsEnded);
// The telephone is registered again after a loss or a start without CAPI.
std::string CapiReachedAgainText(bool english, const std::string& server);

}  // namespace korvane
