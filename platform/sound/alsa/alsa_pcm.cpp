/*
 * Connects the wave device types with ALSA's PCM interface. A PCM is first opened by name and then
 * configured; both steps turn ALSA's negative error codes into wave results. The sample format
 * mapping is shared by the configuration and by callers that only probe a device.
 */
#include "platform/sound/alsa/alsa_pcm.h"

#include <cerrno>

namespace korvane::platform::sound {

snd_pcm_stream_t alsaStream(WaveDirection direction) {
    return direction == WaveDirection::Playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
}

snd_pcm_format_t alsaSampleFormat(const WaveFormat& format) {
    if (format.formatTag != kWaveFormatPcm) {
        return SND_PCM_FORMAT_UNKNOWN;
    }
    switch (format.bitsPerSample) {
        case 8:
            return SND_PCM_FORMAT_U8;
        case 16:
            return SND_PCM_FORMAT_S16_LE;
        case 24:
            // Three packed bytes for each sample, not 24 bits inside a four-byte word.
            return SND_PCM_FORMAT_S24_3LE;
        case 32:
            return SND_PCM_FORMAT_S32_LE;
        default:
            return SND_PCM_FORMAT_UNKNOWN;
    }
}

int waveResultOfAlsaError(int error) {
    // ALSA reports errors as negated errno values, so -EBUSY arrives here as EBUSY.
    switch (-error) {
        case 0:
            return kWaveOk;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return kWaveBadDeviceId;
        case EBUSY:
        case EAGAIN:
            return kWaveAllocated;
        case ENOMEM:
            return kWaveNoMemory;
        case EINVAL:
            return kWaveBadFormat;
        case ENOSYS:
            return kWaveNotSupported;
        default:
            return kWaveError;
    }
}

int openPcm(const std::string& name, WaveDirection direction, PcmHandle& pcm) {
    snd_pcm_t* raw = nullptr;
    // The non-blocking mode makes a busy device fail at once instead of waiting for it. The
    // caller's handle is changed only on success.
    const int error = snd_pcm_open(&raw, name.c_str(), alsaStream(direction), SND_PCM_NONBLOCK);
    if (error < 0) {
        // An unknown name is a bad device number to the caller, not a format problem.
        return error == -EINVAL ? kWaveBadDeviceId : waveResultOfAlsaError(error);
    }
    pcm.reset(raw);
    return kWaveOk;
}

int configurePcm(snd_pcm_t* pcm, const WaveFormat& format, unsigned periodUs, unsigned bufferUs,
                 snd_pcm_uframes_t& periodFrames) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = format.samplesPerSec;
    int dir = 0;
    // Each call narrows what the next may choose from. Resampling is allowed before the rate is
    // set, so that ALSA may convert to reach the exact rate.
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, alsaSampleFormat(format)) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, format.channels) < 0 ||
        snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) < 0) {
        return kWaveBadFormat;
    }
    // These are wishes: ALSA picks the nearest times it can and writes them back into the local
    // copies.
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, &dir);
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, &dir);
    if (const int error = snd_pcm_hw_params(pcm, hw); error < 0) {
        return waveResultOfAlsaError(error);
    }
    // Returns the period really chosen, which can differ from the wish; 10000 us at 44100 Hz would
    // be 441 frames.
    snd_pcm_hw_params_get_period_size(hw, &periodFrames, &dir);

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // Playback starts by itself once one period is queued, and a waiting thread is woken when at
    // least one period can be transferred.
    if (snd_pcm_sw_params_current(pcm, sw) < 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm, sw, periodFrames) < 0 ||
        snd_pcm_sw_params_set_avail_min(pcm, sw, periodFrames) < 0 ||
        snd_pcm_sw_params(pcm, sw) < 0) {
        return kWaveError;
    }
    return kWaveOk;
}

}  // namespace korvane::platform::sound
