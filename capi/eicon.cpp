#include "capi/eicon.h"

namespace korvane {

TCapiEicon::TCapiEicon(TComponent* owner, Clock& clock) : TCapiBerkom(owner, clock) {}

}  // namespace korvane
