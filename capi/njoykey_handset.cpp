#include "capi/njoykey_handset.h"

namespace korvane {

TCapiNJoyKeyHandset::TCapiNJoyKeyHandset(TComponent* owner, Clock& clock)
    : TCapiCCBSCCNR(owner, clock) {}

}  // namespace korvane
