#pragma once
// The capability record of a sound device, shared by the device components and the calls of
// one wave device.

#include <cstdint>
#include <string>

namespace korvane {

// A device's capabilities as the forms show them. ProductName is Windows-1252, at most 31
// characters.
struct TAudioDeviceCaps {
    std::uint16_t ManufacturerId = 0;
    std::uint16_t ProductId = 0;
    std::uint32_t DriverVersion = 0;
    std::string ProductName;
    std::uint32_t Formats = 0;
    std::uint16_t Channels = 0;
    std::uint32_t Support = 0;
    std::uint32_t Destinations = 0;  // mixers
    std::string SystemName;          // the sound system's own name of the device
};

}  // namespace korvane
