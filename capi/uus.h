// TCapiUUS: the layer that will add user-user data handed on as a copy of its record.
#pragma once

#include "capi/njoykey_handset.h"

namespace korvane {

class TCapiUUS : public TCapiNJoyKeyHandset {
  public:
    explicit TCapiUUS(TComponent* owner = nullptr, Clock& clock = steadyClock());
};

}  // namespace korvane
