#pragma once
// The sound system and mixers the audio components use unless they are given others: chosen
// once per process from the program's setting or the environment (platform/sound,
// platform/mixer), the choice's note traced by the first component that asks.

#include <memory>
#include <string>

#include "platform/mixer/mixer_device.h"
#include "platform/sound/wave_device.h"

namespace korvane {

// Makes the choice from a setting ("alsa", "alsa:PCM", "virtual", "auto"); the environment
// variable KORVANE_SOUND still wins. Returns the note. A choice that cannot be used (an
// unknown name, an unreadable KORVANE_SOUND_SOURCE file, ...) never throws: the note
// reports it and the choice is made as for "auto". Without a call, the first use chooses as
// for "auto"; KORVANE_MIXER chooses the mixers the same way.
std::string ChooseSoundSystem(const std::string& setting);

// The process's wave backend; note receives the choice's note the first time (else "").
std::shared_ptr<platform::sound::WaveBackend> DefaultWaveBackend(std::string* note = nullptr);
std::shared_ptr<platform::mixer::MixerBackend> DefaultMixerBackend(std::string* note = nullptr);

}  // namespace korvane
