// TCapiExternalAudioDevice: the layer that will add the kind of telephone audio equipment attached
// to the controller, found after registration.
#pragma once

#include "capi/script.h"

namespace korvane {

class TCapiExternalAudioDevice : public TCapiScript {
  public:
    explicit TCapiExternalAudioDevice(TComponent* owner = nullptr, Clock& clock = steadyClock());
};

}  // namespace korvane
