#include "capi/script.h"

namespace korvane {

TCapiScript::TCapiScript(TComponent* owner, Clock& clock) : TCapiAB(owner, clock) {}

}  // namespace korvane
