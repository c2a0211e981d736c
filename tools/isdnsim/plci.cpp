/*
 * Turns call and connection states into their short CAPI labels and joins both labels with the
 * PLCI into one readable text.
 */
#include "tools/isdnsim/plci.h"

#include <cstdio>

namespace isdnsim {

const char* stateName(PlciState state) {
    switch (state) {
        case PlciState::Outgoing:
            return "P-1";
        case PlciState::Offered:
            return "P-2";
        case PlciState::ConnectPending:
            return "P-4";
        case PlciState::Active:
            return "P-ACT";
        case PlciState::Disconnecting:
            return "P-5";
        case PlciState::Released:
            return "P-6";
    }
    // Reached only by a value outside the enum, since the cases above cover every state.
    return "?";
}

const char* stateName(NcciState state) {
    switch (state) {
        case NcciState::None:
            return "N-0";
        case NcciState::Offered:
            return "N-1";
        case NcciState::Active:
            return "N-ACT";
        case NcciState::Disconnecting:
            return "N-4";
        case NcciState::Released:
            return "N-5";
    }
    return "?";
}

std::string Plci::describe() const {
    char text[64];
    // Id 0x101 with both states Active gives "PLCI 0x0101 (P-ACT, N-ACT)"; the longest text has 30
    // characters, so 64 bytes are enough.
    std::snprintf(text, sizeof text, "PLCI 0x%04x (%s, %s)", id, stateName(state),
                  stateName(ncciState));
    return text;
}

}  // namespace isdnsim
