/*
 * Helpers shared by the sound backends: texts for device results, the mapping of a format to its
 * classic capability bit, and a test for a default device. They keep no state; the device test
 * relies on the backend's own deviceCaps().
 */
#include "platform/sound/wave_device.h"

namespace korvane::platform::sound {

std::string waveErrorText(int result) {
    switch (result) {
        case kWaveOk:
            return "no error";
        case kWaveError:
            return "unspecified sound device error";
        case kWaveBadDeviceId:
            return "the device number is out of range";
        case kWaveNotEnabled:
            return "the sound driver is not enabled";
        case kWaveAllocated:
            return "the device is already in use by another program";
        case kWaveInvalidHandle:
            return "the device is not open";
        case kWaveNoDriver:
            return "no sound driver is installed";
        case kWaveNoMemory:
            return "the system has no memory (or no thread) left for the sound device; close "
                   "other programs";
        case kWaveNotSupported:
            return "the sound device does not support this function";
        case kWaveBadErrorNumber:
            return "unknown error number";
        case kWaveInvalidFlag:
            return "invalid flag passed to the sound device";
        case kWaveInvalidParameter:
            return "invalid parameter passed to the sound device";
        case kWaveBadFormat:
            return "the sound device cannot handle this wave format";
        case kWaveStillPlaying:
            return "the buffer is still queued at the sound device";
        case kWaveUnprepared:
            return "the buffer was not prepared for the sound device";
        // Numbers without a case keep their value in the text: 12 gives "sound device error 12".
        default:
            return "sound device error " + std::to_string(result);
    }
}

uint32_t classicFormatBit(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels) {
    int rateIndex;
    switch (samplesPerSec) {
        case 11025:
            rateIndex = 0;
            break;
        case 22050:
            rateIndex = 1;
            break;
        case 44100:
            rateIndex = 2;
            break;
        default:
            return 0;
    }
    // Needed before the sum below, which would otherwise count 24 bits as 8 and three channels as
    // mono.
    if ((bitsPerSample != 8 && bitsPerSample != 16) || (channels != 1 && channels != 2)) {
        return 0;
    }
    // Each rate owns four bits, with 16-bit adding 2 and stereo adding 1. So 44100 Hz, 16-bit
    // stereo is 2 * 4 + 2 + 1 = 11, giving 0x800, and 11025 Hz, 8-bit mono is bit 0. The twelve
    // combinations fill kWaveFormatMaskAllClassic exactly.
    const int bit = rateIndex * 4 + (bitsPerSample == 16 ? 2 : 0) + (channels == 2 ? 1 : 0);
    return 1u << bit;
}

// Only the result of the query counts; the capabilities are dropped and no device is opened, so a
// later open can still fail.
bool WaveBackend::hasDefaultDevice(WaveDirection direction) {
    WaveDeviceCaps caps;
    return deviceCaps(direction, -1, caps) == kWaveOk;
}

}  // namespace korvane::platform::sound
