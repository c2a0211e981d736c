#pragma once
// The ALSA sound system: devices from ALSA's name hints (and the default PCM when it opens
// but has no hint), device -1 the default PCM.

#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/wave_device.h"

namespace korvane::platform::sound {

struct AlsaDeviceEntry {
    std::string name;         // the PCM name ALSA opens ("sysdefault:CARD=PCH")
    std::string description;  // first line of the hint's description, or the name
};

// The PCM devices of one direction that ALSA's hints list, without the "null" device.
std::vector<AlsaDeviceEntry> listAlsaDevices(WaveDirection direction);

struct AlsaOptions {
    // The PCM that device -1 opens.
    std::string defaultDevice = "default";
};

class AlsaWaveBackend : public WaveBackend {
  public:
    explicit AlsaWaveBackend(AlsaOptions options = {});

    std::string name() const override { return "alsa"; }
    int deviceCount(WaveDirection direction) override;
    int deviceCaps(WaveDirection direction, int deviceId, WaveDeviceCaps& caps) override;
    int open(WaveDirection direction, int deviceId, const WaveFormat& format, WaveCallback callback,
             std::unique_ptr<WaveStream>& stream) override;

    // Reads the hints again (devices come and go).
    void refresh();

    // Whether a PCM of this name can be opened now.
    static bool canOpen(const std::string& pcmName,
                        WaveDirection direction = WaveDirection::Playback);

  private:
    // The hinted devices; the default device first when no hint names it but it opens.
    std::vector<AlsaDeviceEntry> devicesWithDefault(WaveDirection direction) const;
    // The PCM name of a device number, or an empty text for a bad number.
    std::string pcmName(WaveDirection direction, int deviceId, std::string* description);

    const AlsaOptions options_;
    std::mutex mutex_;
    std::vector<AlsaDeviceEntry> playback_;
    std::vector<AlsaDeviceEntry> capture_;
};

}  // namespace korvane::platform::sound
