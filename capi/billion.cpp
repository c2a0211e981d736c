#include "capi/billion.h"

namespace korvane {

TCapiBillion::TCapiBillion(TComponent* owner, Clock& clock) : TCapiEicon(owner, clock) {}

}  // namespace korvane
