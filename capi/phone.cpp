#include "capi/phone.h"

namespace korvane {

TCapiPhone::TCapiPhone(TComponent* owner, Clock& clock) : TCapiBillion(owner, clock) {}

}  // namespace korvane
