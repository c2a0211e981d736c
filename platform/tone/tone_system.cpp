/*
 * Settles the tone backend in stages, each with a note on the outcome: a forced null output, then
 * a device path, then an attempt to open it.
 */
#include <cstdlib>
#include <stdexcept>

#include "platform/tone/evdev/evdev_tone.h"
#include "platform/tone/null/null_tone.h"
#include "platform/tone/tone_output.h"

namespace korvane::platform::tone {

ToneOutputChoice chooseToneOutput() {
    const char* setting = std::getenv("KORVANE_TONE");
    const std::string choice = setting == nullptr ? std::string() : std::string(setting);
    if (choice == "null") {
        return {std::make_unique<NullToneOutput>(), "tone: null output (KORVANE_TONE)"};
    }
    // Unset and empty settings both start the search; another value, even "NULL", is taken as a
    // path.
    const std::string path = choice.empty() ? EvdevToneOutput::findSpeaker() : choice;
    if (path.empty()) {
        return {std::make_unique<NullToneOutput>(),
                "tone: no PC speaker event device found, tones are only logged"};
    }
    try {
        return {std::make_unique<EvdevToneOutput>(path), "tone: PC speaker \"" + path + "\""};
    } catch (const std::runtime_error& error) {
        // A std::runtime_error from opening ends here; other exception types reach the caller.
        return {std::make_unique<NullToneOutput>(),
                std::string("tone: ") + error.what() + "; tones are only logged"};
    }
}

}  // namespace korvane::platform::tone
