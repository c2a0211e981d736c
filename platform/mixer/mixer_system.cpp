#include <cstdlib>
#include <stdexcept>

#include "platform/mixer/alsa/alsa_mixer.h"
#include "platform/mixer/mixer_device.h"
#include "platform/mixer/virtual/fake_mixer.h"

namespace korvane::platform::mixer {

namespace {

std::shared_ptr<MixerBackend> virtualMixers() {
    return std::make_shared<VirtualMixerBackend>(std::vector<std::shared_ptr<FakeMixer>>{
        std::make_shared<FakeMixer>(typicalMixerTopology())});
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
    if (!choice.empty()) {
        throw std::runtime_error("unknown mixer \"" + choice +
                                 "\" in KORVANE_MIXER (use alsa or virtual)");
    }
    if (alsa->deviceCount() > 0) {
        return {alsa, "mixer: ALSA"};
    }
    return {virtualMixers(), "mixer: no sound card, using the virtual mixer"};
}

}  // namespace korvane::platform::mixer
