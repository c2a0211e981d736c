// TCapiInstance: the one way to make a CAPI object. It is the most-derived class of every
// CAPI object and releases the application (stopping the CAPI threads) before any layer's
// destructor runs, so that no thread calls into a layer that is already gone and no layer
// has to remember to do it. The layers' own destructors are protected, and `Register`
// refuses (throws std::logic_error) on an object that is not a TCapiInstance, before any
// thread starts.
//
//     TCapiInstance<Phone> phone(owner, clock);
#pragma once

#include <utility>

#include "capi/core.h"

namespace korvane {

template <typename Layer>
class TCapiInstance final : public Layer, public TCapiInstanceMark {
  public:
    template <typename... Args>
    explicit TCapiInstance(Args&&... args) : Layer(std::forward<Args>(args)...) {}

    ~TCapiInstance() override {
        this->Destroying();
        this->ReleaseSubsystem();
    }

    TCapiInstance(const TCapiInstance&) = delete;
    TCapiInstance& operator=(const TCapiInstance&) = delete;
};

}  // namespace korvane
