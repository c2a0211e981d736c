/*
 * Holds the process-wide wave and mixer backends and makes each choice when it is first needed.
 * ChooseSoundSystem can set the wave backend ahead of that; the Default functions choose only if
 * nothing is held yet. One mutex covers both backends and their notes, so simultaneous first calls
 * make one choice.
 */
#include "audio/device/sound_backends.h"

#include <mutex>

#include "platform/sound/sound_system.h"

namespace korvane {

namespace {

struct Chosen {
    std::mutex mutex;
    std::shared_ptr<platform::sound::WaveBackend> wave;
    std::string waveNote;
    std::shared_ptr<platform::mixer::MixerBackend> mixer;
    std::string mixerNote;
};

// A function-local static is built on first use, and the language makes that construction
// thread-safe.
Chosen& chosen() {
    static Chosen state;
    return state;
}

// Hands the note out once.
std::string takeNote(std::string& note) {
    // The swap leaves the stored note empty, so a later caller gets "".
    std::string taken;
    taken.swap(note);
    return taken;
}

}  // namespace

std::string ChooseSoundSystem(const std::string& setting) {
    platform::sound::WaveBackendChoice choice = platform::sound::chooseUsableWaveBackend(setting);
    Chosen& state = chosen();
    std::lock_guard lock(state.mutex);
    state.wave = std::move(choice.backend);
    // The note goes straight back to this caller, so DefaultWaveBackend must not hand it out
    // again. Components that already hold the former backend keep it through their shared pointer.
    state.waveNote.clear();
    return choice.note;
}

std::shared_ptr<platform::sound::WaveBackend> DefaultWaveBackend(std::string* note) {
    Chosen& state = chosen();
    std::lock_guard lock(state.mutex);
    if (!state.wave) {
        platform::sound::WaveBackendChoice choice = platform::sound::chooseUsableWaveBackend("");
        state.wave = std::move(choice.backend);
        state.waveNote = std::move(choice.note);
    }
    // A caller that passes null leaves the note stored for the next one that asks.
    if (note != nullptr) {
        *note = takeNote(state.waveNote);
    }
    return state.wave;
}

std::shared_ptr<platform::mixer::MixerBackend> DefaultMixerBackend(std::string* note) {
    Chosen& state = chosen();
    std::lock_guard lock(state.mutex);
    if (!state.mixer) {
        platform::mixer::MixerBackendChoice choice = platform::mixer::chooseUsableMixerBackend();
        state.mixer = std::move(choice.backend);
        state.mixerNote = std::move(choice.note);
    }
    if (note != nullptr) {
        *note = takeNote(state.mixerNote);
    }
    return state.mixer;
}

}  // namespace korvane
