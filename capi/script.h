// TCapiScript: the layer that will add the answering machine: a script graph built for an incoming
// call from the subclass's parameters.
#pragma once

#include "capi/answering_machine.h"

namespace korvane {

class TCapiScript : public TCapiAB {
  public:
    explicit TCapiScript(TComponent* owner = nullptr, Clock& clock = steadyClock());
};

}  // namespace korvane
