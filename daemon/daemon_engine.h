// The CAPI engine the daemon owns: the topmost layer of the CAPI chain that exists, with
// the engine hooks the daemon listens to turned into events. When the upper layers of the
// chain and the daemon's own CAPI subclass arrive, they take this class's place: only the
// base named here and the hooks below change, never the daemon.
#pragma once

#include <cstdint>
#include <functional>

#include "capi/phone.h"

namespace korvane {

// The top of the CAPI chain that the engine defines.
using TCapiTop = TCapiPhone;

class TDaemonEngine : public TCapiTop {
  public:
    using TChargingEvent =
        std::function<void(TCapiLine& line, std::uint8_t kind, std::uint32_t value)>;

    explicit TDaemonEngine(TComponent* owner = nullptr, Clock& clock = steadyClock())
        : TCapiTop(owner, clock) {}
    // Made as TCapiInstance<TDaemonEngine> (capi/capi_instance.h), which releases the
    // application before this layer goes.
    ~TDaemonEngine() override = default;

    void DoCharging(TCapiLine& line, std::uint8_t kind, std::uint32_t value) override {
        TCapiTop::DoCharging(line, kind, value);
        if (OnCharging) {
            OnCharging(line, kind, value);
        }
    }

    // External-device mode: the voice runs through a device other than the sound card.
    bool ExternalDeviceMode = false;

    TChargingEvent OnCharging;
};

}  // namespace korvane
