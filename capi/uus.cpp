#include "capi/uus.h"

namespace korvane {

TCapiUUS::TCapiUUS(TComponent* owner, Clock& clock) : TCapiNJoyKeyHandset(owner, clock) {}

}  // namespace korvane
