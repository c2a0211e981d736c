/*
 * Decides which kind of telephone audio equipment the controller has and announces the result
 * through DoDeviceTypeChanged. AfterRegister starts one of two paths: the kind is worked out from
 * the manufacturer text and the controller's profile, or ExternalAudioPresent, false unless
 * overridden, is asked. The stored DeviceKind then picks the recording mode.
 */
#include "capi/external_audio_device.h"

#include <algorithm>
#include <cctype>

namespace korvane {

namespace {

// Global option bit 1 of a controller profile: external equipment is supported.
constexpr std::uint32_t kProfileExternalEquipment = 0x02;

}  // namespace

TCapiExternalAudioDevice::TCapiExternalAudioDevice(TComponent* owner, Clock& clock)
    : TCapiScript(owner, clock) {}

void TCapiExternalAudioDevice::DoDeviceTypeChanged(std::uint8_t) {}

bool TCapiExternalAudioDevice::ExternalAudioPresent() {
    return false;
}

// Absent equipment leaves DeviceKind as it was and announces nothing, whereas DetectDevice stores
// and announces even kDeviceNone.
bool TCapiExternalAudioDevice::DetectExternalAudio() {
    if (!ExternalAudioPresent()) {
        return false;
    }
    DeviceKind = kDeviceExternalAudio;
    DoDeviceTypeChanged(DeviceKind);
    return true;
}

bool TCapiExternalAudioDevice::ControllerHasExternalEquipment(std::uint32_t controller) const {
    // The low seven bits carry the controller number, so 0x81 becomes 1. The range check must
    // precede the index, since 0 would wrap in controller - 1.
    controller &= 0x7F;
    return controller >= 1 && controller <= ProfileData().ControllerCount &&
           (ProfileData().Controllers[controller - 1].GlobalOptions & kProfileExternalEquipment) !=
               0;
}

std::uint8_t TCapiExternalAudioDevice::DeviceTypeOf(const std::string& manufacturer,
                                                    bool externalEquipment, bool controllerListed) {
    std::string upper = manufacturer;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!controllerListed) {
        return kDeviceNone;
    }
    // Berkom and Eicon count only with external equipment, Billion only without it: a plain
    // "Eicon" gives kDeviceNone.
    if (externalEquipment) {
        if (upper.find("BERKOM") != std::string::npos) {
            return kDeviceBerkom;
        }
        if (upper.find("EICON") != std::string::npos) {
            return kDeviceEicon;
        }
        return kDeviceExternalEquipment;
    }
    if (upper.find("BILLION") != std::string::npos || upper == "ISDN COMPANY") {
        return kDeviceBillion;
    }
    return kDeviceNone;
}

std::uint8_t TCapiExternalAudioDevice::DetectDeviceType() const {
    return DeviceTypeOf(ProfileData().Manufacturer,
                        ControllerHasExternalEquipment(DefaultController()),
                        ProfileData().ControllerCount >= 1);
}

bool TCapiExternalAudioDevice::DetectDevice() {
    DeviceKind = DetectDeviceType();
    DoDeviceTypeChanged(DeviceKind);
    return DeviceKind != kDeviceNone;
}

void TCapiExternalAudioDevice::AfterRegister() {
    // CheckExternalAudio counts only while AutoDetectDevice is off. Either way the kind is settled
    // before the base class's step runs.
    if (AutoDetectDevice) {
        DetectDevice();
    } else if (CheckExternalAudio) {
        DetectExternalAudio();
    }
    TCapiScript::AfterRegister();
}

std::uint8_t TCapiExternalAudioDevice::GetRecordingMode(TCapiLine& line) {
    return DeviceKind >= kDeviceExternalEquipment ? TAlawMixStream::kModeSide2
                                                  : TCapiScript::GetRecordingMode(line);
}

void TCapiExternalAudioDevice::DoHandsetDigits(TCapiLine&, int, const std::string&) {
    // The equipment's own handset is not the controller's handset: its digits go nowhere.
}

}  // namespace korvane
