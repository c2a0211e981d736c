// TCapiBillion: the layer that will add the phone-mode change and volumes of Billion equipment.
#pragma once

#include "capi/eicon.h"

namespace korvane {

class TCapiBillion : public TCapiEicon {
  public:
    explicit TCapiBillion(TComponent* owner = nullptr, Clock& clock = steadyClock());
};

}  // namespace korvane
