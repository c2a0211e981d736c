#pragma once
// Two editions of CAPI 2.0 meet here. The library's coder expects B protocol with a global
// configuration and additional info with a sending-complete member; applications written to
// the first edition leave both out. Before a received message goes to the library's decoder,
// every compound is rewritten with its missing trailing members as empty structs, so that
// the decoder does not read the next parameter as the missing member.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/isdnsim/frame.h"

namespace isdnsim {

// Copies the CAPI message of `length` bytes into `out`, completing its compounds, and fixes
// its length word. False (with a reason) when a parameter or member runs past its container.
bool completeCompounds(const std::uint8_t* message, std::size_t length, Bytes& out,
                       std::string& error);

}  // namespace isdnsim
