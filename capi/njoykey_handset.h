// TCapiNJoyKeyHandset: the layer that will add the USB handset started at registration, its keys
// handed on as a hook.
#pragma once

#include "capi/ccbs_ccnr.h"

namespace korvane {

class TCapiNJoyKeyHandset : public TCapiCCBSCCNR {
  public:
    explicit TCapiNJoyKeyHandset(TComponent* owner = nullptr, Clock& clock = steadyClock());
};

}  // namespace korvane
