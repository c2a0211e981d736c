#include "capi/external_audio_device.h"

namespace korvane {

TCapiExternalAudioDevice::TCapiExternalAudioDevice(TComponent* owner, Clock& clock)
    : TCapiScript(owner, clock) {}

}  // namespace korvane
