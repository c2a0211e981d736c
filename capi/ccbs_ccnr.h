// TCapiCCBSCCNR: the layer that will add completion of calls to busy subscriber and on no reply:
// the offer journal, activation, deactivation and the network's recall.
#pragma once

#include "capi/enhanced.h"

namespace korvane {

class TCapiCCBSCCNR : public TCapiEnhanced {
  public:
    explicit TCapiCCBSCCNR(TComponent* owner = nullptr, Clock& clock = steadyClock());
};

}  // namespace korvane
