#include "capi/ccbs_ccnr.h"

namespace korvane {

TCapiCCBSCCNR::TCapiCCBSCCNR(TComponent* owner, Clock& clock) : TCapiEnhanced(owner, clock) {}

}  // namespace korvane
