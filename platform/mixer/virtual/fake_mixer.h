#pragma once
// A mixer without hardware with a topology given in code: for tests, and the stand-in on
// machines without a sound card. Every open device of one FakeMixer sees the same values;
// a change (through a device or from "outside", as another program would make it) is
// reported to every open device.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mixer/mixer_device.h"

namespace korvane::platform::mixer {

struct FakeMixerControl {
    uint32_t type = kControlVolume;
    std::string name;
    int32_t minimum = 0;
    int32_t maximum = 65535;
    int32_t value = 0;           // volume and meter
    std::vector<bool> booleans;  // mute: one; list: one per source of the destination
};

struct FakeMixerLine {
    uint32_t componentType = kLineSourceUndefined;
    std::string name;
    std::vector<FakeMixerControl> controls;
    std::vector<FakeMixerLine> sources;  // destinations only
};

struct FakeMixerTopology {
    std::string name = "Virtual mixer";
    std::vector<FakeMixerLine> destinations;
};

// Speakers (volume, mute) with wave out (volume, mute, peak meter) and microphone; a
// recording destination with a multiplexer over microphone and line in, a peak meter, and
// the microphone (volume).
FakeMixerTopology typicalMixerTopology();

class FakeMixer : public std::enable_shared_from_this<FakeMixer> {
  public:
    explicit FakeMixer(FakeMixerTopology topology);

    const std::string& name() const { return topology_.name; }
    uint32_t destinationCount() const;
    std::unique_ptr<MixerDevice> open(MixerCallback callback);

    // Test controls. The id of a control: of the first destination of destinationType, or
    // of its first source of sourceType (0: the destination itself); 0 when there is none.
    uint32_t controlId(uint32_t destinationType, uint32_t sourceType, uint32_t controlType) const;
    int32_t value(uint32_t controlId) const;
    std::vector<bool> booleans(uint32_t controlId) const;
    // Changes as another program would, and tells the open devices.
    void setValueFromOutside(uint32_t controlId, int32_t value);
    void setBooleansFromOutside(uint32_t controlId, const std::vector<bool>& values);
    void announceLineChange(uint32_t lineId);
    int openDevices() const;

  private:
    class Device;
    friend class Device;

    struct ControlPlace {
        uint32_t destination;
        int source;  // -1: the destination
        size_t index;
    };

    // Called with mutex_ held.
    FakeMixerLine* lineOf(uint32_t destination, int source);
    FakeMixerControl* controlOf(uint32_t controlId);
    MixerLine describe(uint32_t destination, int source) const;
    MixerControl describe(uint32_t controlId, const FakeMixerControl& control) const;
    bool isList(const FakeMixerControl& control) const;
    int storeBooleans(uint32_t controlId, const std::vector<bool>& values);
    int storeValue(uint32_t controlId, int32_t value);
    // Tells every open device; called without mutex_ held.
    void notify(MixerEvent event, uint32_t id);

    mutable std::mutex mutex_;
    FakeMixerTopology topology_;
    std::map<uint32_t, ControlPlace> controls_;
    std::vector<Device*> devices_;
};

class VirtualMixerBackend : public MixerBackend {
  public:
    explicit VirtualMixerBackend(std::vector<std::shared_ptr<FakeMixer>> mixers);

    std::string name() const override { return "virtual"; }
    int deviceCount() override { return static_cast<int>(mixers_.size()); }
    int deviceCaps(int deviceId, MixerCaps& caps) override;
    int open(int deviceId, MixerCallback callback, std::unique_ptr<MixerDevice>& device) override;

  private:
    std::vector<std::shared_ptr<FakeMixer>> mixers_;
};

// Line ids: destination d is d; source s of destination d is ((s + 1) << 16) | d.
constexpr uint32_t fakeLineId(uint32_t destination, int source) {
    return source < 0 ? destination : ((static_cast<uint32_t>(source) + 1) << 16) | destination;
}

}  // namespace korvane::platform::mixer
