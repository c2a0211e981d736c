/*
 * Answers device queries and opens streams from two in-memory device lists, one per direction,
 * whose entries are fixed in number at construction. A query or open looks the device up under the
 * mutex, gives back its injected result if that is not kWaveOk, and otherwise describes the device
 * or builds a VirtualWaveStream on it. Streams opened here share the backend's one clock, so a
 * single advance moves them together.
 */
#include "platform/sound/virtual/virtual_backend.h"

#include "platform/sound/virtual/virtual_stream.h"

namespace korvane::platform::sound {

VirtualWaveBackend::VirtualWaveBackend(VirtualWaveConfig config)
    : playback_(std::move(config.playback)),
      capture_(std::move(config.capture)),
      clock_(config.clock ? std::move(config.clock)
                          : std::make_shared<VirtualClock>(VirtualPacing::RealTime)) {}

VirtualWaveConfig VirtualWaveBackend::defaultConfig() {
    VirtualWaveConfig config;
    config.playback.push_back({"Virtual playback", std::make_shared<DiscardSink>(), nullptr});
    config.capture.push_back({"Virtual recording", nullptr, std::make_shared<SilenceSource>()});
    return config;
}

// Callers hold mutex_ while they use the result, since it points into the list and openResult can
// change. The -1 is mapped before the range check, so with an empty list it becomes 0, fails 0 >=
// 0 and gives nullptr too.
VirtualDeviceSpec* VirtualWaveBackend::find(WaveDirection direction, int deviceId) {
    auto& devices = direction == WaveDirection::Playback ? playback_ : capture_;
    if (deviceId == -1) {
        deviceId = 0;
    }
    if (deviceId < 0 || static_cast<size_t>(deviceId) >= devices.size()) {
        return nullptr;
    }
    return &devices[static_cast<size_t>(deviceId)];
}

int VirtualWaveBackend::deviceCount(WaveDirection direction) {
    std::lock_guard lock(mutex_);
    return static_cast<int>((direction == WaveDirection::Playback ? playback_ : capture_).size());
}

int VirtualWaveBackend::deviceCaps(WaveDirection direction, int deviceId, WaveDeviceCaps& caps) {
    std::lock_guard lock(mutex_);
    const VirtualDeviceSpec* spec = find(direction, deviceId);
    if (spec == nullptr) {
        return kWaveBadDeviceId;
    }
    if (spec->capsResult != kWaveOk) {
        return spec->capsResult;
    }
    // Reached only on success: after an error the caller's caps keep their former contents.
    caps = WaveDeviceCaps{};
    caps.driverVersion = 0x0100;
    caps.productName = spec->name;
    caps.formats = kWaveFormatMaskAllClassic;
    caps.channels = 2;
    return kWaveOk;
}

int VirtualWaveBackend::open(WaveDirection direction, int deviceId, const WaveFormat& format,
                             WaveCallback callback, std::unique_ptr<WaveStream>& stream) {
    // Shared copies taken under the lock keep sink and source alive after it, so the stream is
    // built and its thread started with mutex_ free.
    std::shared_ptr<SampleSink> sink;
    std::shared_ptr<SampleSource> source;
    {
        std::lock_guard lock(mutex_);
        const VirtualDeviceSpec* spec = find(direction, deviceId);
        if (spec == nullptr) {
            return kWaveBadDeviceId;
        }
        // The injected result comes before the format check: a device set to kWaveAllocated
        // reports that even for an unplayable format.
        if (spec->openResult != kWaveOk) {
            return spec->openResult;
        }
        if (*unplayableFormatReason(format) != '\0') {
            return kWaveBadFormat;
        }
        sink = spec->sink;
        source = spec->source ? spec->source : std::make_shared<SilenceSource>();
        ++(direction == WaveDirection::Playback ? playbackOpens_ : captureOpens_);
    }
    stream = VirtualWaveStream::open(direction, format, std::move(callback), clock_,
                                     std::move(sink), std::move(source));
    return stream ? kWaveOk : kWaveNoMemory;
}

// Affects later open calls only; streams already open carry on. A number that matches no device is
// ignored.
void VirtualWaveBackend::setOpenResult(WaveDirection direction, int deviceId, int result) {
    std::lock_guard lock(mutex_);
    if (VirtualDeviceSpec* spec = find(direction, deviceId)) {
        spec->openResult = result;
    }
}

int VirtualWaveBackend::successfulOpens(WaveDirection direction) const {
    std::lock_guard lock(mutex_);
    return direction == WaveDirection::Playback ? playbackOpens_ : captureOpens_;
}

}  // namespace korvane::platform::sound
