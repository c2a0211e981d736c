#pragma once
// The calls of one wave device (one direction of a wave backend, platform/sound): what the
// classic waveOut*/waveIn* services did for the player and the recorder. Formats other
// than PCM, and formats without a block align, are refused here with a bad-format result
// before they reach a device.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/device/audio_device_caps.h"
#include "audio/wave_format.h"
#include "platform/sound/wave_device.h"

namespace korvane {

class WaveDeviceCalls {
  public:
    // Without a backend the process's default is taken at first use; its choice note (once
    // per process) goes to trace.
    WaveDeviceCalls(platform::sound::WaveDirection direction,
                    std::shared_ptr<platform::sound::WaveBackend> backend,
                    std::function<void(const std::string&)> trace);
    ~WaveDeviceCalls();

    int Open(int deviceId, const WaveFormatEx& format, platform::sound::WaveCallback callback,
             std::uintptr_t& handle);
    int Close(std::uintptr_t& handle);
    int Prepare(platform::sound::WaveHeader& header);
    int Unprepare(platform::sound::WaveHeader& header);
    int Reset();
    int Add(platform::sound::WaveHeader& header);
    int Start();
    int Stop();
    int DeviceCount();
    int Caps(int deviceId, TAudioDeviceCaps& caps);

  private:
    platform::sound::WaveBackend& Backend();

    const platform::sound::WaveDirection direction_;
    std::shared_ptr<platform::sound::WaveBackend> backend_;
    std::function<void(const std::string&)> trace_;
    std::unique_ptr<platform::sound::WaveStream> stream_;
};

// The capability record of a wave device as the forms see it.
TAudioDeviceCaps ToAudioDeviceCaps(const platform::sound::WaveDeviceCaps& caps);

}  // namespace korvane
