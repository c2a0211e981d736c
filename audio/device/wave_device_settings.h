#pragma once
// The settings record of a full-duplex device pair: which device opens first, whether only
// that one opens, and each device's number and buffers. It is stored as 26 packed bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane {

struct TWaveDeviceParams {
    std::int32_t DeviceId = -1;
    std::int32_t BufferCount = 0;
    std::int32_t BufferSize = 0;
};

// The two flags keep their stored bytes: the recorder opens first only when byte 0 is 1, and
// only the first device opens only when byte 1 is 1 (other values, such as the 2 that stored
// presets carry, open both).
struct TWaveDeviceSettings {
    std::uint8_t RecorderFirst = 0;
    std::uint8_t FirstDeviceOnly = 0;
    TWaveDeviceParams Player;
    TWaveDeviceParams Recorder;

    bool IsRecorderFirst() const { return RecorderFirst == 1; }
    bool IsFirstDeviceOnly() const { return FirstDeviceOnly == 1; }
};

inline constexpr std::size_t kWaveDeviceSettingsSize = 26;

std::array<std::uint8_t, kWaveDeviceSettingsSize> EncodeWaveDeviceSettings(
    const TWaveDeviceSettings& settings);
// False, leaving settings untouched, unless bytes holds exactly 26 bytes.
bool DecodeWaveDeviceSettings(std::span<const std::uint8_t> bytes, TWaveDeviceSettings& settings);

// Byte for byte.
bool SameWaveDeviceSettings(const TWaveDeviceSettings& a, const TWaveDeviceSettings& b);

}  // namespace korvane
