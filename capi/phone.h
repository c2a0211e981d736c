// TCapiPhone: the layer that will add the chain's hooks as event properties and a convenience call
// for dialling.
#pragma once

#include "capi/billion.h"

namespace korvane {

class TCapiPhone : public TCapiBillion {
  public:
    explicit TCapiPhone(TComponent* owner = nullptr, Clock& clock = steadyClock());
};

}  // namespace korvane
