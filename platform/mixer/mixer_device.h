#pragma once
// The mixer interface: what the audio layer needs of a sound card's mixer, in the shape of
// the classic mixer services. A mixer has destination lines (speakers, recording), each
// with source lines (wave out, microphone, ...), and lines carry controls (volume, mute,
// peak meter, recording-source lists). Backends live in alsa/ and virtual/.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::platform::mixer {

// Results; the numbers are those of the classic mixer services.
enum MixerResult : int {
    kMixerOk = 0,
    kMixerError = 1,
    kMixerBadDeviceId = 2,
    kMixerInvalidHandle = 5,
    kMixerNoDriver = 6,
    kMixerNotSupported = 8,
    kMixerInvalidParameter = 11,
    kMixerInvalidLine = 1024,
    kMixerInvalidControl = 1025,
    kMixerInvalidValue = 1026,
};

std::string mixerErrorText(int result);

// Line component types.
constexpr uint32_t kLineDestinationUndefined = 0;
constexpr uint32_t kLineDestinationSpeakers = 4;
constexpr uint32_t kLineDestinationWaveIn = 7;
constexpr uint32_t kLineSourceUndefined = 0x1000;
constexpr uint32_t kLineSourceLine = 0x1002;
constexpr uint32_t kLineSourceMicrophone = 0x1003;
constexpr uint32_t kLineSourceCompactDisc = 0x1005;
constexpr uint32_t kLineSourceWaveOut = 0x1008;

// Control types.
constexpr uint32_t kControlPeakMeter = 0x10020001;
constexpr uint32_t kControlMute = 0x20010002;
constexpr uint32_t kControlVolume = 0x50030001;
constexpr uint32_t kControlMux = 0x70010001;
constexpr uint32_t kControlMixer = 0x71010001;

// Control flags.
constexpr uint32_t kControlFlagUniform = 0x1;
constexpr uint32_t kControlFlagMultiple = 0x2;

struct MixerCaps {
    uint16_t manufacturerId = 0;
    uint16_t productId = 0;
    uint32_t driverVersion = 0;
    std::string productName;  // UTF-8
    uint32_t support = 0;
    uint32_t destinations = 0;
};

struct MixerLine {
    uint32_t destination = 0;
    uint32_t source = 0;
    uint32_t lineId = 0;
    uint32_t flags = 0;
    uint32_t componentType = 0;
    uint32_t channels = 0;
    uint32_t connections = 0;  // sources of a destination
    uint32_t controls = 0;
    std::string shortName;
    std::string name;
};

struct MixerControl {
    uint32_t controlId = 0;
    uint32_t controlType = 0;
    uint32_t flags = 0;
    uint32_t multipleItems = 0;  // items of a list control
    std::string shortName;
    std::string name;
    int32_t minimum = 0;
    int32_t maximum = 0;
};

// One item of a list control: the source line it stands for.
struct MixerListItem {
    uint32_t lineId = 0;
    uint32_t componentType = 0;
    std::string name;
};

enum class MixerEvent { ControlChange, LineChange };

// Called on a backend thread or the caller's thread with a control id or a line id. It
// must only hand the news on; it must never call back into the mixer.
using MixerCallback = std::function<void(MixerEvent event, uint32_t id)>;

// One open mixer. Destroying it closes it.
class MixerDevice {
  public:
    virtual ~MixerDevice() = default;

    virtual int destinationLine(uint32_t destination, MixerLine& line) = 0;
    virtual int sourceLine(uint32_t destination, uint32_t source, MixerLine& line) = 0;
    // The first destination line of a component type.
    virtual int lineByComponentType(uint32_t componentType, MixerLine& line) = 0;
    virtual int controlByType(uint32_t lineId, uint32_t controlType, MixerControl& control) = 0;
    virtual int listItems(uint32_t controlId, std::vector<MixerListItem>& items) = 0;
    // Booleans: one value for a mute control, one per item for a list control.
    virtual int getBooleans(uint32_t controlId, std::vector<bool>& values) = 0;
    virtual int setBooleans(uint32_t controlId, const std::vector<bool>& values) = 0;
    // The value of a volume or meter control (all channels alike).
    virtual int getValue(uint32_t controlId, int32_t& value) = 0;
    virtual int setValue(uint32_t controlId, int32_t value) = 0;

    MixerDevice() = default;
    MixerDevice(const MixerDevice&) = delete;
    MixerDevice& operator=(const MixerDevice&) = delete;
};

class MixerBackend {
  public:
    virtual ~MixerBackend() = default;
    virtual std::string name() const = 0;
    virtual int deviceCount() = 0;
    virtual int deviceCaps(int deviceId, MixerCaps& caps) = 0;
    virtual int open(int deviceId, MixerCallback callback,
                     std::unique_ptr<MixerDevice>& device) = 0;
};

struct MixerBackendChoice {
    std::shared_ptr<MixerBackend> backend;
    std::string note;  // what was chosen and why, for the trace
};

// ALSA when it has a sound card, else the virtual mixer; KORVANE_MIXER=virtual|alsa forces
// one.
// Throws std::runtime_error for a KORVANE_MIXER value it does not know.
MixerBackendChoice chooseMixerBackend();
// As chooseMixerBackend, but never throws: a KORVANE_MIXER value it does not know is
// reported in the note and the mixer is chosen automatically.
MixerBackendChoice chooseUsableMixerBackend();

}  // namespace korvane::platform::mixer
