/*
 * Presents ALSA's PCM devices as numbered wave devices. Two lists, one for each direction, are
 * built from the name hints at construction and again on refresh; a device number is a position in
 * its list. Queries and opens first turn the number into a PCM name under the mutex, then work on
 * a copy of that name without the lock, so a slow device does not hold up other callers.
 * Capabilities are found by opening the device briefly and trying formats on it.
 */
#include "platform/sound/alsa/alsa_backend.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/sound/alsa/alsa_pcm.h"
#include "platform/sound/alsa/alsa_stream.h"

namespace korvane::platform::sound {

namespace {

// The hint array belongs to the ALSA library and has to go back through its own function, not
// delete.
struct HintsFreer {
    void operator()(void** hints) const { snd_device_name_free_hint(hints); }
};

// ALSA hands over an allocated string that the caller must free, so it is copied and released
// here. A hint that is absent comes back as an empty text.
std::string takeHint(const void* hint, const char* id) {
    char* value = snd_device_name_get_hint(hint, id);
    if (value == nullptr) {
        return {};
    }
    std::string text(value);
    std::free(value);
    return text;
}

// Tests the classic formats and the channel count on an open PCM.
void probeFormats(snd_pcm_t* pcm, WaveDeviceCaps& caps) {
    snd_pcm_hw_params_t* any = nullptr;
    snd_pcm_hw_params_t* trial = nullptr;
    // Both blocks live on the stack until the function returns, so they are allocated once here;
    // inside the loops each pass would take more stack.
    snd_pcm_hw_params_alloca(&any);
    snd_pcm_hw_params_alloca(&trial);
    if (snd_pcm_hw_params_any(pcm, any) < 0) {
        return;
    }
    unsigned maxChannels = 0;
    if (snd_pcm_hw_params_get_channels_max(any, &maxChannels) == 0) {
        // At most stereo is reported: a device with 6 channels gives 2, a mono one gives 1.
        caps.channels = static_cast<uint16_t>(maxChannels > 2 ? 2 : maxChannels);
    }
    for (uint32_t rate : {11025u, 22050u, 44100u}) {
        for (uint16_t bits : {8, 16}) {
            for (uint16_t channels : {1, 2}) {
                // Each setter narrows the configuration it is given, so every combination has to
                // start from a fresh copy of the full range.
                snd_pcm_hw_params_copy(trial, any);
                const WaveFormat format = pcmFormat(rate, bits, channels);
                if (snd_pcm_hw_params_set_format(pcm, trial, alsaSampleFormat(format)) == 0 &&
                    snd_pcm_hw_params_set_channels(pcm, trial, channels) == 0 &&
                    snd_pcm_hw_params_set_rate(pcm, trial, rate, 0) == 0) {
                    caps.formats |= classicFormatBit(rate, bits, channels);
                }
            }
        }
    }
}

void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::vector<AlsaDeviceEntry> listAlsaDevices(WaveDirection direction) {
    std::vector<AlsaDeviceEntry> devices;
    void** raw = nullptr;
    // Card -1 asks for the hints of all cards.
    if (snd_device_name_hint(-1, "pcm", &raw) < 0 || raw == nullptr) {
        return devices;
    }
    std::unique_ptr<void*, HintsFreer> hints(raw);
    const char* wanted = direction == WaveDirection::Playback ? "Output" : "Input";
    for (void** hint = raw; *hint != nullptr; ++hint) {
        AlsaDeviceEntry entry;
        entry.name = takeHint(*hint, "NAME");
        const std::string ioid = takeHint(*hint, "IOID");
        // ALSA leaves IOID out for a device that works in both directions, so an empty one is kept
        // for playback and capture alike.
        if (entry.name.empty() || entry.name == "null" || (!ioid.empty() && ioid != wanted)) {
            continue;
        }
        entry.description = takeHint(*hint, "DESC");
        // Without a line break, find returns npos and the whole text is kept.
        entry.description = entry.description.substr(0, entry.description.find('\n'));
        if (entry.description.empty()) {
            entry.description = entry.name;
        }
        devices.push_back(std::move(entry));
    }
    return devices;
}

AlsaWaveBackend::AlsaWaveBackend(AlsaOptions options) : options_(std::move(options)) {
    refresh();
}

// The lists are built before the lock is taken, since that may open a device, and are only swapped
// in under it. A number obtained earlier can mean another device afterwards.
void AlsaWaveBackend::refresh() {
    auto playback = devicesWithDefault(WaveDirection::Playback);
    auto capture = devicesWithDefault(WaveDirection::Capture);
    std::lock_guard lock(mutex_);
    playback_ = std::move(playback);
    capture_ = std::move(capture);
}

std::vector<AlsaDeviceEntry> AlsaWaveBackend::devicesWithDefault(WaveDirection direction) const {
    std::vector<AlsaDeviceEntry> devices = listAlsaDevices(direction);
    const std::string& name = options_.defaultDevice;
    const bool listed =
        std::any_of(devices.begin(), devices.end(),
                    [&](const AlsaDeviceEntry& entry) { return entry.name == name; });
    // The device is opened only when no hint names it. Inserted at the front, it becomes number 0
    // and moves the hinted devices up by one.
    if (!listed && canOpen(name, direction)) {
        devices.insert(devices.begin(), AlsaDeviceEntry{name, name});
    }
    return devices;
}

// Counts the listed devices only; the default device's number -1 is not part of the count.
int AlsaWaveBackend::deviceCount(WaveDirection direction) {
    std::lock_guard lock(mutex_);
    return static_cast<int>((direction == WaveDirection::Playback ? playback_ : capture_).size());
}

std::string AlsaWaveBackend::pcmName(WaveDirection direction, int deviceId,
                                     std::string* description) {
    std::lock_guard lock(mutex_);
    // The default device needs no list entry, so -1 gives a name even when both lists are empty.
    if (deviceId == -1) {
        if (description != nullptr) {
            *description = options_.defaultDevice == "default" ? "Default ALSA device"
                                                               : options_.defaultDevice;
        }
        return options_.defaultDevice;
    }
    const auto& devices = direction == WaveDirection::Playback ? playback_ : capture_;
    if (deviceId < 0 || static_cast<size_t>(deviceId) >= devices.size()) {
        return {};
    }
    const AlsaDeviceEntry& entry = devices[static_cast<size_t>(deviceId)];
    if (description != nullptr) {
        *description = entry.description;
    }
    return entry.name;
}

int AlsaWaveBackend::deviceCaps(WaveDirection direction, int deviceId, WaveDeviceCaps& caps) {
    std::string description;
    const std::string name = pcmName(direction, deviceId, &description);
    if (name.empty()) {
        return kWaveBadDeviceId;
    }
    WaveDeviceCaps found;
    found.driverVersion = SND_LIB_VERSION;
    found.productName = description;
    found.systemName = name;
    PcmHandle pcm;
    const int result = openPcm(name, direction, pcm);
    // A listed device that does not open, for instance because it is busy, is still reported with
    // its names but without probed formats. The caller's caps are written only on success.
    if (result == kWaveOk) {
        probeFormats(pcm.get(), found);
    } else if (deviceId == -1) {
        return result;  // the default device is only there when it opens
    }
    caps = std::move(found);
    return kWaveOk;
}

int AlsaWaveBackend::open(WaveDirection direction, int deviceId, const WaveFormat& format,
                          WaveCallback callback, std::unique_ptr<WaveStream>& stream) {
    // The device number is checked before the format, so a call with both wrong reports the bad
    // number.
    const std::string name = pcmName(direction, deviceId, nullptr);
    if (name.empty()) {
        return kWaveBadDeviceId;
    }
    if (*unplayableFormatReason(format) != '\0') {
        return kWaveBadFormat;
    }
    return AlsaWaveStream::open(name, direction, format, std::move(callback), stream);
}

bool AlsaWaveBackend::canOpen(const std::string& pcmName, WaveDirection direction) {
    // A machine without a sound card is an expected answer here, not an error for stderr.
    snd_lib_error_set_handler(quietAlsaErrors);
    // The handle closes itself on return, so the test does not keep the device occupied.
    PcmHandle pcm;
    const bool opened = openPcm(pcmName, direction, pcm) == kWaveOk;
    // A null handler puts ALSA's own error output back.
    snd_lib_error_set_handler(nullptr);
    return opened;
}

}  // namespace korvane::platform::sound
