#pragma once
// Choosing the sound system: ALSA, or the virtual devices when asked for or when no sound
// card can be opened.
//
// The choice is a text: "alsa" or "alsa:PCM" (PCM becomes the default device), "virtual",
// or "auto"/empty (ALSA when its default device opens, else virtual). The environment
// variable KORVANE_SOUND, when set, wins over the program's setting. The virtual devices
// play into KORVANE_SOUND_SINK (a raw file) when it is set and record from
// KORVANE_SOUND_SOURCE ("tone:HZ" or a raw file), else from silence.

#include <memory>
#include <string>

#include "platform/sound/wave_device.h"

namespace korvane::platform::sound {

struct WaveBackendChoice {
    std::shared_ptr<WaveBackend> backend;
    // What was chosen and why, for the trace ("sound: ALSA" or why the virtual one).
    std::string note;
};

// The backend for a setting (the environment variable wins over it). Throws
// std::runtime_error for a choice it does not know or a sink/source file it cannot use.
WaveBackendChoice chooseWaveBackend(const std::string& setting);

// As chooseWaveBackend, but never throws: a choice that cannot be used is reported in the
// note, and the backend is chosen as for "auto" (with plain virtual devices: no sink file,
// silence as the source).
WaveBackendChoice chooseUsableWaveBackend(const std::string& setting);

// The virtual backend configured from KORVANE_SOUND_SINK / KORVANE_SOUND_SOURCE.
std::shared_ptr<WaveBackend> virtualBackendFromEnvironment();

}  // namespace korvane::platform::sound
