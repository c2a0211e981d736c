#pragma once
// The virtual sound system: devices without hardware, for tests and machines without a sound
// card. Each device has a name, a sink (playback) or source (capture), and results that a
// test can inject into its open and capability calls.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/virtual/sample_io.h"
#include "platform/sound/virtual/virtual_clock.h"
#include "platform/sound/wave_device.h"

namespace korvane::platform::sound {

struct VirtualDeviceSpec {
    std::string name;
    std::shared_ptr<SampleSink> sink;      // playback; nullptr drops the data
    std::shared_ptr<SampleSource> source;  // capture; nullptr gives silence
    int openResult = kWaveOk;              // injected failure of open
    int capsResult = kWaveOk;              // injected failure of the capability query
};

struct VirtualWaveConfig {
    std::vector<VirtualDeviceSpec> playback;
    std::vector<VirtualDeviceSpec> capture;
    std::shared_ptr<VirtualClock> clock;  // nullptr: a RealTime clock
};

class VirtualWaveBackend : public WaveBackend {
  public:
    explicit VirtualWaveBackend(VirtualWaveConfig config);
    // One playback and one capture device that play into nothing and record silence, in
    // real time: the stand-in for a machine without a sound card.
    static VirtualWaveConfig defaultConfig();

    std::string name() const override { return "virtual"; }
    int deviceCount(WaveDirection direction) override;
    int deviceCaps(WaveDirection direction, int deviceId, WaveDeviceCaps& caps) override;
    int open(WaveDirection direction, int deviceId, const WaveFormat& format, WaveCallback callback,
             std::unique_ptr<WaveStream>& stream) override;

    // Test controls.
    void setOpenResult(WaveDirection direction, int deviceId, int result);
    // Number of open calls that succeeded so far, per direction.
    int successfulOpens(WaveDirection direction) const;
    VirtualClock& clock() { return *clock_; }

  private:
    // The description of a device number (-1: the first device), or nullptr.
    VirtualDeviceSpec* find(WaveDirection direction, int deviceId);

    mutable std::mutex mutex_;
    std::vector<VirtualDeviceSpec> playback_;
    std::vector<VirtualDeviceSpec> capture_;
    std::shared_ptr<VirtualClock> clock_;
    int playbackOpens_ = 0;
    int captureOpens_ = 0;
};

}  // namespace korvane::platform::sound
