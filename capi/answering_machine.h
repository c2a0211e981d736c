// TCapiAB: the layer that will add a wave file played into a connected call and the call's
// B-channel audio recorded into a file.
#pragma once

#include "capi/call_forwarding.h"

namespace korvane {

class TCapiAB : public TCapiCF {
  public:
    explicit TCapiAB(TComponent* owner = nullptr, Clock& clock = steadyClock());
};

}  // namespace korvane
