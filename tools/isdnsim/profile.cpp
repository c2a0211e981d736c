/*
 * Lays out a controller's CAPI profile as a fixed little-endian block.
 */
#include "tools/isdnsim/profile.h"

namespace isdnsim {

Bytes encodeProfile(const ControllerConfig& controller, unsigned controllerCount) {
    Bytes out;
    out.reserve(64);
    putLe16(out, static_cast<std::uint16_t>(controllerCount));
    putLe16(out, static_cast<std::uint16_t>(controller.bChannels));
    putLe32(out, controller.globalOptions);
    putLe32(out, controller.b1Protocols);
    putLe32(out, controller.b2Protocols);
    putLe32(out, controller.b3Protocols);
    // The fields above fill 2 + 2 + 4 * 4 = 20 bytes, so this appends 44 zeros.
    out.resize(64, 0);  // reserved and manufacturer-specific bytes
    return out;
}

}  // namespace isdnsim
