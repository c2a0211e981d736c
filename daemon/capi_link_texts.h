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
// The telephone is registered: `again` after a loss, else for the first time after a start
// without CAPI.
std::string CapiReachedText(bool english, const std::string& server, bool again);

// Why the start found no CAPI to register with.
struct TCapiStartFailure {
    int Status = 0;      // the engine's status: 1, 2 library, 3 values, 4 not reached, 5 refused
    std::string Server;  // the remote CAPI the configuration names ("host:port"), if any
    std::string ConfigFile;  // the configuration the library read ("" when none)
    std::string Detail;      // the loader's error (1), or the engine's text (2, 3, 5)
};
// What is wrong, what to do, and that the telephone goes on without CAPI and registers by
// itself once CAPI can be reached.
std::string CapiNotReachableText(bool english, const TCapiStartFailure& failure);

}  // namespace korvane
