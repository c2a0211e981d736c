#pragma once
// What one simulated controller tells about itself: the CAPI profile, manufacturer text,
// version and serial number, plus the numbers (MSNs) of the line it serves.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/isdnsim/external_device.h"
#include "tools/isdnsim/frame.h"

namespace isdnsim {

// Global options of the CAPI profile.
inline constexpr std::uint32_t kOptionInternal = 0x01;
inline constexpr std::uint32_t kOptionExternal = 0x02;
inline constexpr std::uint32_t kOptionHandset = 0x04;
inline constexpr std::uint32_t kOptionDtmf = 0x08;
inline constexpr std::uint32_t kOptionSupplementary = 0x10;

struct ControllerConfig {
    unsigned number = 1;
    unsigned bChannels = 2;
    std::uint32_t globalOptions = kOptionInternal | kOptionDtmf | kOptionSupplementary;
    std::uint32_t b1Protocols = 0x03;  // 64 kbit/s HDLC, 64 kbit/s transparent
    std::uint32_t b2Protocols = 0x03;  // X.75, transparent
    std::uint32_t b3Protocols = 0x01;  // transparent
    std::string manufacturer = "isdnsim simulated ISDN network";
    std::string serial = "0000001";
    std::array<std::uint32_t, 4> version = {2, 0, 1, 0};  // CAPI major, minor, manufacturer
    std::vector<std::string> msns;
    // Supported supplementary services (FACILITY selector 3, "get supported services").
    std::uint32_t supplementaryServices = 0;
    // Telephone audio equipment the controller stands for ("device =").
    DeviceKind device = DeviceKind::None;
};

// The 64-byte CAPI profile of a controller; the first word is the number of controllers.
Bytes encodeProfile(const ControllerConfig& controller, unsigned controllerCount);

}  // namespace isdnsim
