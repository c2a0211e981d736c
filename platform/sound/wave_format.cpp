/*
 * Builds PCM formats, checks whether a device can take one, and converts byte counts to playing
 * time.
 */
#include "platform/sound/wave_format.h"

namespace korvane::platform::sound {

WaveFormat pcmFormat(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels) {
    WaveFormat format;
    format.formatTag = kWaveFormatPcm;
    format.channels = channels;
    format.samplesPerSec = samplesPerSec;
    format.bitsPerSample = bitsPerSample;
    // Nothing is validated here. Stereo at 16 bits gives 2 * 2 = 4, and at 44100 Hz 176400 bytes
    // per second.
    format.blockAlign = static_cast<uint16_t>(channels * (bitsPerSample / 8));
    format.avgBytesPerSec = samplesPerSec * format.blockAlign;
    return format;
}

// The first failed check decides the text. avgBytesPerSec and cbSize are not examined.
const char* unplayableFormatReason(const WaveFormat& format) {
    if (format.formatTag != kWaveFormatPcm) {
        return "only PCM (format tag 1) can be given to a sound device";
    }
    switch (format.bitsPerSample) {
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return "PCM needs 8, 16, 24 or 32 bits per sample";
    }
    if (format.channels < 1 || format.channels > 8) {
        return "PCM needs 1 to 8 channels";
    }
    if (format.samplesPerSec < 1000 || format.samplesPerSec > 384000) {
        return "the sample rate must lie between 1000 and 384000 Hz";
    }
    if (format.blockAlign == 0 ||
        format.blockAlign != format.channels * (format.bitsPerSample / 8)) {
        return "the block align must be channels x bytes per sample";
    }
    return "";
}

uint64_t bytesToMicroseconds(const WaveFormat& format, uint64_t bytes) {
    if (format.blockAlign == 0 || format.samplesPerSec == 0) {
        return 0;
    }
    // An incomplete frame is dropped, and multiplying before dividing keeps the precision: 10
    // bytes at a block align of 4 are 2 frames, which at 44100 Hz last 45 us.
    const uint64_t frames = bytes / format.blockAlign;
    return frames * 1000000 / format.samplesPerSec;
}

}  // namespace korvane::platform::sound
