/*
 * Turns a text setting and the environment into a wave backend plus a note that says what was
 * picked. chooseWaveBackend settles which text counts, then builds the named backend or falls
 * through to automaticChoice, which probes ALSA first. chooseUsableWaveBackend wraps it and turns
 * an exception into an automatic choice whose note carries the error text.
 */
#include "platform/sound/sound_system.h"

#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "platform/sound/alsa/alsa_backend.h"
#include "platform/sound/virtual/virtual_backend.h"

namespace korvane::platform::sound {

namespace {

// An unset variable and one set to nothing both give an empty string, so callers treat them alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::shared_ptr<SampleSource> sourceFromText(const std::string& text) {
    if (text.empty()) {
        return std::make_shared<SilenceSource>();
    }
    if (text.rfind("tone:", 0) == 0) {
        char* end = nullptr;
        const double hz = std::strtod(text.c_str() + 5, &end);
        // The number must be there and reach the end of the text: "tone:440" passes, while "tone:"
        // and "tone:440Hz" throw.
        if (end == text.c_str() + 5 || *end != '\0' || hz <= 0 || hz > 20000) {
            throw std::runtime_error("KORVANE_SOUND_SOURCE \"" + text +
                                     "\" is not a tone: write tone:HZ with 1..20000 Hz");
        }
        return std::make_shared<ToneSource>(hz);
    }
    return std::make_shared<FileSource>(text);
}

// ALSA when its default device opens, else the virtual devices that makeVirtual gives.
WaveBackendChoice automaticChoice(
    const std::function<std::shared_ptr<WaveBackend>()>& makeVirtual) {
    // makeVirtual is called only when ALSA does not open, so a sink file is not created or emptied
    // for a backend that would go unused.
    if (AlsaWaveBackend::canOpen("default")) {
        return {std::make_shared<AlsaWaveBackend>(), "sound: ALSA, default device \"default\""};
    }
    return {makeVirtual(),
            "sound: no sound card (the ALSA default device does not open), using the virtual "
            "sound devices"};
}

}  // namespace

std::shared_ptr<WaveBackend> virtualBackendFromEnvironment() {
    VirtualWaveConfig config = VirtualWaveBackend::defaultConfig();
    const std::string sink = environment("KORVANE_SOUND_SINK");
    if (!sink.empty()) {
        // Only the first playback device writes to the file; creating the sink opens it and may
        // throw.
        config.playback[0].sink = std::make_shared<FileSink>(sink);
    }
    config.capture[0].source = sourceFromText(environment("KORVANE_SOUND_SOURCE"));
    return std::make_shared<VirtualWaveBackend>(std::move(config));
}

WaveBackendChoice chooseWaveBackend(const std::string& setting) {
    const std::string fromEnvironment = environment("KORVANE_SOUND");
    const std::string choice = fromEnvironment.empty() ? setting : fromEnvironment;
    const std::string origin = fromEnvironment.empty() ? "setting" : "KORVANE_SOUND";
    if (choice == "virtual") {
        return {virtualBackendFromEnvironment(), "sound: virtual devices (" + origin + ")"};
    }
    if (choice == "alsa" || choice.rfind("alsa:", 0) == 0) {
        AlsaOptions options;
        // "alsa:" is 5 characters long, so "alsa:hw:1" gives "hw:1", while "alsa" and a bare
        // "alsa:" keep the default device of AlsaOptions.
        if (choice.size() > 5) {
            options.defaultDevice = choice.substr(5);
        }
        // Copied first, because options is moved into the backend before the note is put together.
        const std::string device = options.defaultDevice;
        return {std::make_shared<AlsaWaveBackend>(std::move(options)),
                "sound: ALSA, default device \"" + device + "\" (" + origin + ")"};
    }
    if (!choice.empty() && choice != "auto") {
        throw std::runtime_error("unknown sound system \"" + choice + "\" in the " + origin +
                                 " (use alsa, alsa:PCM, virtual or auto)");
    }
    return automaticChoice(virtualBackendFromEnvironment);
}

WaveBackendChoice chooseUsableWaveBackend(const std::string& setting) {
    try {
        return chooseWaveBackend(setting);
    } catch (const std::exception& e) {
        // The virtual devices of the fallback play into nothing and record silence: the
        // files named for them may be what could not be used.
        WaveBackendChoice automatic = automaticChoice([] {
            return std::make_shared<VirtualWaveBackend>(VirtualWaveBackend::defaultConfig());
        });
        // Cuts the first word off the automatic note, so that "sound: " does not appear twice:
        // "sound: ALSA, default ..." adds "ALSA, default ...".
        automatic.note = "sound: " + std::string(e.what()) + "; chosen automatically instead: " +
                         automatic.note.substr(automatic.note.find(' ') + 1);
        return automatic;
    }
}

}  // namespace korvane::platform::sound
