// TCapiCF: the layer that will add call forwarding and deflection requests as queued tasks, their
// answers and the advice of charge at the end of a call.
#pragma once

#include "capi/uus.h"

namespace korvane {

class TCapiCF : public TCapiUUS {
  public:
    explicit TCapiCF(TComponent* owner = nullptr, Clock& clock = steadyClock());
};

}  // namespace korvane
