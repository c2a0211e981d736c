// TCapiEicon: the layer that will add the telephone audio of Eicon DIVA equipment through
// manufacturer requests.
#pragma once

#include "capi/berkom.h"

namespace korvane {

class TCapiEicon : public TCapiBerkom {
  public:
    explicit TCapiEicon(TComponent* owner = nullptr, Clock& clock = steadyClock());
};

}  // namespace korvane
