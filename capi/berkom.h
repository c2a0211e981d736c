// TCapiBerkom: the layer that will add the audio path, volumes and port of Berkom equipment through
// facility requests.
#pragma once

#include "capi/external_audio_device.h"

namespace korvane {

class TCapiBerkom : public TCapiExternalAudioDevice {
  public:
    explicit TCapiBerkom(TComponent* owner = nullptr, Clock& clock = steadyClock());
};

}  // namespace korvane
