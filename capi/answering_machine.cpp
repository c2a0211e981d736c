#include "capi/answering_machine.h"

namespace korvane {

TCapiAB::TCapiAB(TComponent* owner, Clock& clock) : TCapiCF(owner, clock) {}

}  // namespace korvane
