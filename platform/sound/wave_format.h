#pragma once
// The wave format a sound device is opened with: the fields of the classic 18-byte wave
// format record, held as plain values.

#include <cstdint>

namespace korvane::platform::sound {

constexpr uint16_t kWaveFormatPcm = 1;

struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t cbSize = 0;

    bool operator==(const WaveFormat&) const = default;
};

// A PCM format with the derived fields filled in.
WaveFormat pcmFormat(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels);

// Why a format cannot be given to a device, or an empty text when it can: only PCM with
// 8, 16, 24 or 32 bits, 1..8 channels, a rate of 1000..384000 Hz and a block align that
// matches channels and bits.
const char* unplayableFormatReason(const WaveFormat& format);

// Microseconds of audio in a number of bytes (rounded down); 0 for a format without a rate.
uint64_t bytesToMicroseconds(const WaveFormat& format, uint64_t bytes);

}  // namespace korvane::platform::sound
