// TCapiExternalAudioDevice: which telephone audio equipment is attached to the controller,
// found after registration from the manufacturer text and the profile, so that the vendor
// layers above and the sound handler address the right device. With such equipment the
// call audio does not pass through the sound card.
//
// Hooks this layer adds, in order: DoDeviceTypeChanged, ExternalAudioPresent,
// DetectExternalAudio.
#pragma once

#include <cstdint>
#include <string>

#include "capi/script.h"

namespace korvane {

enum TCapiDeviceKind : std::uint8_t {
    kDeviceNone = 0,
    kDeviceExternalEquipment = 1,
    kDeviceExternalAudio = 2,
    kDeviceBerkom = 3,
    kDeviceEicon = 4,
    kDeviceBillion = 5,
};

class TCapiExternalAudioDevice : public TCapiScript {
  public:
    explicit TCapiExternalAudioDevice(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // --- hooks of this layer, in slot order ---
    virtual void DoDeviceTypeChanged(std::uint8_t kind);
    virtual bool ExternalAudioPresent();
    // When ExternalAudioPresent: the kind becomes 2 and is announced.
    virtual bool DetectExternalAudio();

    // --- overrides ---
    void AfterRegister() override;
    void DoHandsetDigits(TCapiLine& line, int kind, const std::string& text) override;
    // With audio equipment the sent side never passes through the engine: only the
    // received side is recorded.
    std::uint8_t GetRecordingMode(TCapiLine& line) override;

    // The kind the manufacturer text and the selected controller's profile give.
    std::uint8_t DetectDeviceType() const;
    // The kind of a manufacturer text, given whether the controller reports external
    // equipment and whether the profile lists a controller at all.
    static std::uint8_t DeviceTypeOf(const std::string& manufacturer, bool externalEquipment,
                                     bool controllerListed);
    // Takes the detected kind and announces it; true for a kind other than 0.
    bool DetectDevice();

    std::uint8_t DeviceKind = kDeviceNone;
    // Set by the application before registration: detect the kind from the manufacturer
    // text, or else ask ExternalAudioPresent.
    bool AutoDetectDevice = false;
    bool CheckExternalAudio = false;

  protected:
    ~TCapiExternalAudioDevice() override = default;
    // Whether the profile of `controller` reports external equipment.
    bool ControllerHasExternalEquipment(std::uint32_t controller) const;
};

}  // namespace korvane
