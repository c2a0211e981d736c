/*
 * Packs a pair of wave device settings into a fixed byte record and unpacks it again. Both
 * directions walk the fields in the same order, flags first, then the player's three numbers, then
 * the recorder's, so a change to one side needs the same change on the other.
 */
#include "audio/device/wave_device_settings.h"

#include <algorithm>

#include "platform/base/bytes.h"

namespace korvane {

namespace {

void writeParams(ByteWriter& writer, const TWaveDeviceParams& params) {
    writer.i32(params.DeviceId).i32(params.BufferCount).i32(params.BufferSize);
}

TWaveDeviceParams readParams(ByteReader& reader) {
    TWaveDeviceParams params;
    params.DeviceId = reader.i32();
    params.BufferCount = reader.i32();
    params.BufferSize = reader.i32();
    return params;
}

}  // namespace

// The array size has to match what the writer produces: 2 flag bytes plus 2 devices of 3 numbers
// at 4 bytes each, 2 + 24 = 26. A field added without raising kWaveDeviceSettingsSize would make
// the copy run past the array.
std::array<std::uint8_t, kWaveDeviceSettingsSize> EncodeWaveDeviceSettings(
    const TWaveDeviceSettings& settings) {
    ByteWriter writer;
    writer.u8(settings.RecorderFirst).u8(settings.FirstDeviceOnly);
    writeParams(writer, settings.Player);
    writeParams(writer, settings.Recorder);
    std::array<std::uint8_t, kWaveDeviceSettingsSize> bytes{};
    std::copy(writer.data().begin(), writer.data().end(), bytes.begin());
    return bytes;
}

bool DecodeWaveDeviceSettings(std::span<const std::uint8_t> bytes, TWaveDeviceSettings& settings) {
    if (bytes.size() != kWaveDeviceSettingsSize) {
        return false;
    }
    ByteReader reader(bytes, "wave device settings");
    // Filled separately and assigned at the end, so the caller's record changes in one step.
    TWaveDeviceSettings decoded;
    decoded.RecorderFirst = reader.u8();
    decoded.FirstDeviceOnly = reader.u8();
    decoded.Player = readParams(reader);
    decoded.Recorder = readParams(reader);
    settings = decoded;
    return true;
}

// Flags are compared as stored, so 0 and 2 differ here although both mean "not set" to
// IsRecorderFirst.
bool SameWaveDeviceSettings(const TWaveDeviceSettings& a, const TWaveDeviceSettings& b) {
    return EncodeWaveDeviceSettings(a) == EncodeWaveDeviceSettings(b);
}

}  // namespace korvane
