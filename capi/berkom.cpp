#include "capi/berkom.h"

namespace korvane {

TCapiBerkom::TCapiBerkom(TComponent* owner, Clock& clock)
    : TCapiExternalAudioDevice(owner, clock) {}

}  // namespace korvane
