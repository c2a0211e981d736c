/*
 * Picks the mixer backend from the KORVANE_MIXER environment variable or, without a setting, from
 * whether ALSA reports a card. A known setting is obeyed without counting cards. The strict and
 * the forgiving entry point differ in what an unknown setting does, and both return the backend
 * with a note for the trace.
 */
#include <cstdlib>
#include <stdexcept>

#include "platform/mixer/alsa/alsa_mixer.h"
#include "platform/mixer/mixer_device.h"
#include "platform/mixer/virtual/fake_mixer.h"

namespace korvane::platform::mixer {

namespace {

// Each call builds a new FakeMixer, so backends from two calls do not share values.
std::shared_ptr<MixerBackend> virtualMixers() {
    return std::make_shared<VirtualMixerBackend>(std::vector<std::shared_ptr<FakeMixer>>{
        std::make_shared<FakeMixer>(typicalMixerTopology())});
}

// ALSA when it has a sound card, else the virtual mixer.
MixerBackendChoice automaticChoice(std::shared_ptr<AlsaMixerBackend> alsa) {
    if (alsa->deviceCount() > 0) {
        return {std::move(alsa), "mixer: ALSA"};
    }
    return {virtualMixers(), "mixer: no sound card, using the virtual mixer"};
}

}  // namespace

MixerBackendChoice chooseMixerBackend() {
    const char* setting = std::getenv("KORVANE_MIXER");
    const std::string choice = setting == nullptr ? std::string() : std::string(setting);
    if (choice == "virtual") {
        return {virtualMixers(), "mixer: virtual mixer (KORVANE_MIXER)"};
    }
    auto alsa = std::make_shared<AlsaMixerBackend>();
    if (choice == "alsa") {
        return {alsa, "mixer: ALSA (KORVANE_MIXER)"};
    }
    // Unset and empty both mean automatic. The comparison is case-sensitive, so "ALSA" ends up
    // here and throws.
    if (!choice.empty()) {
        throw std::runtime_error("unknown mixer \"" + choice +
                                 "\" in KORVANE_MIXER (use alsa or virtual)");
    }
    return automaticChoice(alsa);
}

MixerBackendChoice chooseUsableMixerBackend() {
    try {
        return chooseMixerBackend();
    } catch (const std::exception& e) {
        MixerBackendChoice automatic = automaticChoice(std::make_shared<AlsaMixerBackend>());
        // The automatic note loses its own prefix, up to the first space: "mixer: ALSA"
        // contributes only "ALSA".
        automatic.note = "mixer: " + std::string(e.what()) + "; chosen automatically instead: " +
                         automatic.note.substr(automatic.note.find(' ') + 1);
        return automatic;
    }
}

}  // namespace korvane::platform::mixer
