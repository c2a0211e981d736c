#pragma once
// Small pieces shared by the ALSA device list and streams: an owning PCM handle, the
// sample-format mapping and the translation of ALSA errors into device results.

#include <alsa/asoundlib.h>

#include <memory>
#include <string>

#include "platform/sound/wave_device.h"

namespace korvane::platform::sound {

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

snd_pcm_stream_t alsaStream(WaveDirection direction);

// The ALSA sample format of a PCM wave format, or SND_PCM_FORMAT_UNKNOWN.
snd_pcm_format_t alsaSampleFormat(const WaveFormat& format);

// A device result for a negative ALSA error code.
int waveResultOfAlsaError(int error);

// Opens name without blocking on a busy device; result kWaveOk or the failure.
int openPcm(const std::string& name, WaveDirection direction, PcmHandle& pcm);

// Sets interleaved access, the format and the exact rate, and a period of about
// periodUs within a buffer of about bufferUs. kWaveBadFormat when the device refuses.
int configurePcm(snd_pcm_t* pcm, const WaveFormat& format, unsigned periodUs, unsigned bufferUs,
                 snd_pcm_uframes_t& periodFrames);

}  // namespace korvane::platform::sound
