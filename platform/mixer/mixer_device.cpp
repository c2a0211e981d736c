/*
 * Turns a mixer result code into English text, with one fixed phrase for each named result.
 */
#include "platform/mixer/mixer_device.h"

namespace korvane::platform::mixer {

std::string mixerErrorText(int result) {
    switch (result) {
        case kMixerOk:
            return "no error";
        case kMixerError:
            return "unspecified mixer error";
        case kMixerBadDeviceId:
            return "the mixer number is out of range";
        case kMixerInvalidHandle:
            return "the mixer is not open";
        case kMixerNoDriver:
            return "no mixer driver is installed";
        case kMixerNotSupported:
            return "the mixer does not support this function";
        case kMixerInvalidParameter:
            return "invalid parameter passed to the mixer";
        case kMixerInvalidLine:
            return "the mixer has no such line";
        case kMixerInvalidControl:
            return "the mixer has no such control";
        case kMixerInvalidValue:
            return "the mixer control does not take this value";
        // The parameter is a plain int, so a number outside MixerResult still gives usable text: 7
        // has no name there and becomes "mixer error 7".
        default:
            return "mixer error " + std::to_string(result);
    }
}

}  // namespace korvane::platform::mixer
