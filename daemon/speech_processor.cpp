/*
 * Matches a controller's audio equipment with the speech processors it can carry and picks the one
 * in use. SpeechProcessorInUse keeps the stored choice only when SpeechProcessorFound confirms it,
 * else it takes the default for the device kind.
 */
#include "daemon/speech_processor.h"

#include "capi/external_audio_device.h"

namespace korvane {

bool SpeechProcessorFound(std::uint8_t processor, std::uint8_t deviceKind) {
    switch (processor) {
        case kSpeechProcessorSoundCard:
            return true;
        case kSpeechProcessorTConcept:
        case kSpeechProcessorTView:
            return deviceKind == kDeviceBerkom;
        case kSpeechProcessorDivaCT:
            return deviceKind == kDeviceEicon;
        case kSpeechProcessorBillion:
            return deviceKind == kDeviceBillion;
        default:
            return false;
    }
}

std::uint8_t SpeechProcessorInUse(std::uint8_t stored, std::uint8_t deviceKind) {
    // The sound card is found on every controller, so it must be excluded here or it would hide
    // the device's own processor.
    if (stored != kSpeechProcessorSoundCard && SpeechProcessorFound(stored, deviceKind)) {
        return stored;
    }
    switch (deviceKind) {
        case kDeviceBerkom:
            return kSpeechProcessorTConcept;
        case kDeviceEicon:
            return kSpeechProcessorDivaCT;
        case kDeviceBillion:
            return kSpeechProcessorBillion;
        default:
            return kSpeechProcessorSoundCard;
    }
}

}  // namespace korvane
