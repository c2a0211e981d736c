#include "capi/call_forwarding.h"

namespace korvane {

TCapiCF::TCapiCF(TComponent* owner, Clock& clock) : TCapiUUS(owner, clock) {}

}  // namespace korvane
