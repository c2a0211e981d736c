#pragma once
// The ALSA simple mixer of each sound card, shown in the classic mixer shape:
//   speakers destination: "Master" volume and mute; its wave-out source: "PCM" volume and
//   mute;
//   recording destination: a multiplexer over the items of a capture-source enumeration
//   ("Capture Source", "Input Source"), or else a mixer list over the elements that have a
//   capture switch; its sources are those items, and the microphone source has the "Mic"
//   capture volume (or the "Capture" volume when there is no "Mic").
// ALSA mixers have no peak meters.

#include "platform/mixer/mixer_device.h"

namespace korvane::platform::mixer {

class AlsaMixerBackend : public MixerBackend {
  public:
    std::string name() const override { return "alsa"; }
    // One mixer per sound card.
    int deviceCount() override;
    int deviceCaps(int deviceId, MixerCaps& caps) override;
    int open(int deviceId, MixerCallback callback, std::unique_ptr<MixerDevice>& device) override;
};

// The classic component type for a source named by ALSA ("Mic" -> microphone, ...).
uint32_t componentTypeOfAlsaName(const std::string& name);

}  // namespace korvane::platform::mixer
