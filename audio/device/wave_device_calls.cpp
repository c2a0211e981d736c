/*
 * Carries out the operations of one playback or recording device on top of a wave backend. Open
 * checks the format, asks the backend for a stream and keeps it; the buffer and transport calls
 * then go to that stream until Close releases it. Without a stream those calls return
 * kWaveInvalidHandle. DeviceCount and Caps need only the backend, so they work before Open.
 */
#include "audio/device/wave_device_calls.h"

#include "audio/device/sound_backends.h"
#include "foundation/text.h"

namespace korvane {

namespace sound = platform::sound;

namespace {

// The product name field holds 31 characters.
constexpr std::size_t kProductNameLength = 31;

sound::WaveFormat toDeviceFormat(const WaveFormatEx& format) {
    sound::WaveFormat device;
    device.formatTag = format.wFormatTag;
    device.channels = format.nChannels;
    device.samplesPerSec = format.nSamplesPerSec;
    device.avgBytesPerSec = format.nAvgBytesPerSec;
    device.blockAlign = format.nBlockAlign;
    device.bitsPerSample = format.wBitsPerSample;
    device.cbSize = format.cbSize;
    return device;
}

}  // namespace

TAudioDeviceCaps ToAudioDeviceCaps(const sound::WaveDeviceCaps& caps) {
    TAudioDeviceCaps result;
    result.ManufacturerId = caps.manufacturerId;
    result.ProductId = caps.productId;
    result.DriverVersion = caps.driverVersion;
    // Converted before it is cut, so the limit counts Windows-1252 characters of one byte each.
    // Cutting the UTF-8 text first could split a character and would shorten names with accented
    // letters.
    result.ProductName = utf8ToCp1252(caps.productName).substr(0, kProductNameLength);
    result.Formats = caps.formats;
    result.Channels = caps.channels;
    result.Support = caps.support;
    result.SystemName = caps.systemName;
    return result;
}

WaveDeviceCalls::~WaveDeviceCalls() {
    // Covers an owner that goes away without calling Close; after Close stream_ is null and
    // nothing happens.
    if (stream_) {
        stream_->close();
    }
}

WaveDeviceCalls::WaveDeviceCalls(sound::WaveDirection direction,
                                 std::shared_ptr<sound::WaveBackend> backend,
                                 std::function<void(const std::string&)> trace)
    : direction_(direction), backend_(std::move(backend)), trace_(std::move(trace)) {}

// The default backend is fetched once and then kept, so this object stays with it even if the
// process's choice changes later.
sound::WaveBackend& WaveDeviceCalls::Backend() {
    if (!backend_) {
        std::string note;
        backend_ = DefaultWaveBackend(&note);
        if (!note.empty() && trace_) {
            trace_(note);
        }
    }
    return *backend_;
}

int WaveDeviceCalls::Open(int deviceId, const WaveFormatEx& format, sound::WaveCallback callback,
                          std::uintptr_t& handle) {
    const sound::WaveFormat deviceFormat = toDeviceFormat(format);
    // The reason is a C string, and an empty one means the format can be played. The test comes
    // before Backend(), so a refused format doesn't trigger the choice of a backend.
    if (*sound::unplayableFormatReason(deviceFormat) != '\0') {
        return sound::kWaveBadFormat;
    }
    // The stream is received in a local variable, so a failed open changes neither stream_ nor the
    // caller's handle.
    std::unique_ptr<sound::WaveStream> stream;
    const int result =
        Backend().open(direction_, deviceId, deviceFormat, std::move(callback), stream);
    if (result != sound::kWaveOk) {
        return result;
    }
    stream_ = std::move(stream);
    // The handle is the stream's address and only identifies it. Ownership stays with stream_, and
    // the other calls here don't look at the handle.
    handle = reinterpret_cast<std::uintptr_t>(stream_.get());
    return sound::kWaveOk;
}

int WaveDeviceCalls::Close(std::uintptr_t& handle) {
    if (!stream_) {
        return sound::kWaveInvalidHandle;
    }
    // The result is saved before the stream is destroyed. The stream and the handle are given up
    // even when close reports an error, so a second Close returns kWaveInvalidHandle.
    const int result = stream_->close();
    stream_.reset();
    handle = 0;
    return result;
}

int WaveDeviceCalls::Prepare(sound::WaveHeader& header) {
    return stream_ ? stream_->prepare(header) : sound::kWaveInvalidHandle;
}

int WaveDeviceCalls::Unprepare(sound::WaveHeader& header) {
    return stream_ ? stream_->unprepare(header) : sound::kWaveInvalidHandle;
}

int WaveDeviceCalls::Reset() {
    return stream_ ? stream_->reset() : sound::kWaveInvalidHandle;
}

int WaveDeviceCalls::Add(sound::WaveHeader& header) {
    return stream_ ? stream_->add(header) : sound::kWaveInvalidHandle;
}

int WaveDeviceCalls::Start() {
    return stream_ ? stream_->start() : sound::kWaveInvalidHandle;
}

int WaveDeviceCalls::Stop() {
    return stream_ ? stream_->stop() : sound::kWaveInvalidHandle;
}

int WaveDeviceCalls::DeviceCount() {
    return Backend().deviceCount(direction_);
}

int WaveDeviceCalls::Caps(int deviceId, TAudioDeviceCaps& caps) {
    sound::WaveDeviceCaps found;
    const int result = Backend().deviceCaps(direction_, deviceId, found);
    // On failure caps keeps what the caller had in it.
    if (result == sound::kWaveOk) {
        caps = ToAudioDeviceCaps(found);
    }
    return result;
}

}  // namespace korvane
