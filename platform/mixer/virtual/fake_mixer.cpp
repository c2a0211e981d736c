/*
 * Keeps a whole mixer in memory and serves it through the MixerDevice interface. The constructor
 * numbers the controls of the given topology; each open Device then finds lines and controls by id
 * and works on the one shared topology under the mixer's mutex. A write takes two steps: a store
 * that checks and saves, then, if something changed, a notify that calls the callbacks of the open
 * devices, the writer's included. Each step takes the mutex itself, and it is not recursive, so
 * neither may be called with it held.
 */
#include "platform/mixer/virtual/fake_mixer.h"

#include <algorithm>

namespace korvane::platform::mixer {

FakeMixerTopology typicalMixerTopology() {
    FakeMixerTopology topology;
    FakeMixerLine speakers{kLineDestinationSpeakers, "Speakers", {}, {}};
    speakers.controls = {{kControlVolume, "Master Volume", 0, 65535, 45000, {}},
                         {kControlMute, "Master Mute", 0, 1, 0, {false}}};
    FakeMixerLine waveOut{kLineSourceWaveOut, "Wave", {}, {}};
    waveOut.controls = {{kControlVolume, "Wave Volume", 0, 65535, 50000, {}},
                        {kControlMute, "Wave Mute", 0, 1, 0, {false}},
                        {kControlPeakMeter, "Wave Peak", -32768, 32767, 0, {}}};
    FakeMixerLine speakerMic{kLineSourceMicrophone, "Microphone", {}, {}};
    speakerMic.controls = {{kControlVolume, "Monitor Volume", 0, 65535, 0, {}}};
    // This copies the lines, so the controls of a source must be filled in before it is put into
    // its destination.
    speakers.sources = {waveOut, speakerMic};

    FakeMixerLine recording{kLineDestinationWaveIn, "Recording", {}, {}};
    // The flags follow the order of recording.sources, so microphone is selected and line in is
    // not. One flag is true, as storeBooleans demands of later writes to a multiplexer.
    recording.controls = {{kControlMux, "Recording Source", 0, 1, 0, {true, false}},
                          {kControlPeakMeter, "Recording Peak", -32768, 32767, 0, {}}};
    FakeMixerLine mic{kLineSourceMicrophone, "Microphone", {}, {}};
    mic.controls = {{kControlVolume, "Microphone Volume", 0, 65535, 40000, {}}};
    FakeMixerLine lineIn{kLineSourceLine, "Line In", {}, {}};
    lineIn.controls = {{kControlVolume, "Line Volume", 0, 65535, 30000, {}}};
    recording.sources = {mic, lineIn};

    topology.destinations = {speakers, recording};
    return topology;
}

// An open fake mixer.
class FakeMixer::Device : public MixerDevice {
  public:
    Device(std::shared_ptr<FakeMixer> mixer, MixerCallback callback)
        : mixer_(std::move(mixer)), callback_(std::move(callback)) {}
    // Waits for a notify in progress, since that holds the same mutex; once this returns, no
    // callback of this device can run. The lock is released at the end of the body, before mixer_
    // lets go of what may be the last reference to the mutex's owner.
    ~Device() override {
        std::lock_guard lock(mixer_->mutex_);
        auto& devices = mixer_->devices_;
        devices.erase(std::remove(devices.begin(), devices.end(), this), devices.end());
    }

    int destinationLine(uint32_t destination, MixerLine& line) override {
        // The int -1 selects the private overload, which takes the lock. The public functions that
        // forward to it must not lock first, or they would deadlock.
        return sourceLine(destination, -1, line);
    }
    int sourceLine(uint32_t destination, uint32_t source, MixerLine& line) override {
        return sourceLine(destination, static_cast<int>(source), line);
    }
    // Only destinations are searched: a type that just a source has, such as kLineSourceWaveOut in
    // the typical topology, gives kMixerInvalidLine.
    int lineByComponentType(uint32_t componentType, MixerLine& line) override {
        std::lock_guard lock(mixer_->mutex_);
        const auto& destinations = mixer_->topology_.destinations;
        for (uint32_t d = 0; d < destinations.size(); ++d) {
            if (destinations[d].componentType == componentType) {
                line = mixer_->describe(d, -1);
                return kMixerOk;
            }
        }
        return kMixerInvalidLine;
    }
    int controlByType(uint32_t lineId, uint32_t controlType, MixerControl& control) override {
        std::lock_guard lock(mixer_->mutex_);
        // The map runs in ascending id order, so if a line has two controls of one type, the one
        // listed first in the topology is found.
        for (const auto& [id, place] : mixer_->controls_) {
            const FakeMixerControl& found = *mixer_->controlOf(id);
            if (fakeLineId(place.destination, place.source) == lineId &&
                found.type == controlType) {
                control = mixer_->describe(id, found);
                return kMixerOk;
            }
        }
        // Undoes fakeLineId to tell an unknown line from a line without such a control. 0x00020001
        // splits into destination 1 and source 2 - 1 = 1; a plain 1 gives source -1, the
        // destination itself.
        return mixer_->lineOf(lineId & 0xFFFF, static_cast<int>(lineId >> 16) - 1) == nullptr
                   ? kMixerInvalidLine
                   : kMixerInvalidControl;
    }
    int listItems(uint32_t controlId, std::vector<MixerListItem>& items) override {
        std::lock_guard lock(mixer_->mutex_);
        const FakeMixerControl* control = mixer_->controlOf(controlId);
        if (control == nullptr || !mixer_->isList(*control)) {
            return kMixerInvalidControl;
        }
        const ControlPlace& place = mixer_->controls_.at(controlId);
        const auto& sources = mixer_->topology_.destinations[place.destination].sources;
        items.clear();
        // Items come out in source order, the same order as the control's booleans, so flag i
        // belongs to item i. In the typical topology the recording items have line ids 0x00010001
        // and 0x00020001.
        for (size_t s = 0; s < sources.size(); ++s) {
            items.push_back({fakeLineId(place.destination, static_cast<int>(s)),
                             sources[s].componentType, sources[s].name});
        }
        return kMixerOk;
    }
    int getBooleans(uint32_t controlId, std::vector<bool>& values) override {
        std::lock_guard lock(mixer_->mutex_);
        const FakeMixerControl* control = mixer_->controlOf(controlId);
        // Empty booleans mark a control that holds a number, such as a volume or meter; getValue
        // makes the opposite test, so a control answers to just one of the two pairs of functions.
        if (control == nullptr || control->booleans.empty()) {
            return kMixerInvalidControl;
        }
        values = control->booleans;
        return kMixerOk;
    }
    int setBooleans(uint32_t controlId, const std::vector<bool>& values) override {
        const int result = mixer_->storeBooleans(controlId, values);
        // The store has released the mutex by now, as notify needs it. Another change may slip in
        // between, which does no harm because the event carries only the id and not the value.
        if (result == kMixerOk) {
            mixer_->notify(MixerEvent::ControlChange, controlId);
        }
        // Storing what is already there counts as success for the caller, but sends no event.
        return result == -1 ? kMixerOk : result;
    }
    int getValue(uint32_t controlId, int32_t& value) override {
        std::lock_guard lock(mixer_->mutex_);
        const FakeMixerControl* control = mixer_->controlOf(controlId);
        if (control == nullptr || !control->booleans.empty()) {
            return kMixerInvalidControl;
        }
        value = control->value;
        return kMixerOk;
    }
    int setValue(uint32_t controlId, int32_t value) override {
        const int result = mixer_->storeValue(controlId, value);
        if (result == kMixerOk) {
            mixer_->notify(MixerEvent::ControlChange, controlId);
        }
        return result == -1 ? kMixerOk : result;
    }

    void tell(MixerEvent event, uint32_t id) {
        // Calling an empty std::function would throw, so a device may be opened without a
        // callback.
        if (callback_) {
            callback_(event, id);
        }
    }

  private:
    int sourceLine(uint32_t destination, int source, MixerLine& line) {
        std::lock_guard lock(mixer_->mutex_);
        if (mixer_->lineOf(destination, source) == nullptr) {
            return kMixerInvalidLine;
        }
        line = mixer_->describe(destination, source);
        return kMixerOk;
    }

    std::shared_ptr<FakeMixer> mixer_;
    MixerCallback callback_;
};

// Gives every control an id, counting from 1 because controlId() returns 0 for "none". The typical
// topology gets 1 and 2 for the speakers, 3 to 5 for wave out, 6 for its microphone, 7 and 8 for
// recording, then 9 and 10 for its sources.
FakeMixer::FakeMixer(FakeMixerTopology topology) : topology_(std::move(topology)) {
    uint32_t nextId = 1;
    for (uint32_t d = 0; d < topology_.destinations.size(); ++d) {
        FakeMixerLine& destination = topology_.destinations[d];
        // Starts at -1 so that a destination's own controls are numbered before those of its
        // sources.
        for (int s = -1; s < static_cast<int>(destination.sources.size()); ++s) {
            FakeMixerLine& line = s < 0 ? destination : destination.sources[static_cast<size_t>(s)];
            for (size_t c = 0; c < line.controls.size(); ++c) {
                FakeMixerControl& control = line.controls[c];
                if (isList(control)) {
                    // Makes the list exactly as long as the number of sources: missing flags
                    // become false, surplus ones are dropped. The size check in storeBooleans
                    // relies on this length.
                    control.booleans.resize(destination.sources.size(), false);
                } else if (control.type == kControlMute) {
                    control.booleans.resize(1, false);
                }
                // Positions are kept instead of pointers. They stay valid because no line or
                // control is added or removed after construction.
                controls_[nextId++] = {d, s, c};
            }
        }
    }
}

uint32_t FakeMixer::destinationCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(topology_.destinations.size());
}

// The mixer must already be owned by a shared_ptr, or shared_from_this() throws. The device keeps
// the mixer alive, while devices_ holds only a raw pointer that the device's destructor takes out
// again.
std::unique_ptr<MixerDevice> FakeMixer::open(MixerCallback callback) {
    auto device = std::make_unique<Device>(shared_from_this(), std::move(callback));
    std::lock_guard lock(mutex_);
    devices_.push_back(device.get());
    return device;
}

FakeMixerLine* FakeMixer::lineOf(uint32_t destination, int source) {
    if (destination >= topology_.destinations.size()) {
        return nullptr;
    }
    FakeMixerLine& line = topology_.destinations[destination];
    if (source < 0) {
        return &line;
    }
    if (static_cast<size_t>(source) >= line.sources.size()) {
        return nullptr;
    }
    return &line.sources[static_cast<size_t>(source)];
}

// Returns a pointer into the shared topology, to be used only while mutex_ is held. The result of
// lineOf needs no null check, as controls_ has only places that the constructor found.
FakeMixerControl* FakeMixer::controlOf(uint32_t controlId) {
    const auto found = controls_.find(controlId);
    if (found == controls_.end()) {
        return nullptr;
    }
    return &lineOf(found->second.destination, found->second.source)->controls[found->second.index];
}

bool FakeMixer::isList(const FakeMixerControl& control) const {
    return control.type == kControlMux || control.type == kControlMixer;
}

// Does no range check: the caller must know that the line exists, as sourceLine does by asking
// lineOf first.
MixerLine FakeMixer::describe(uint32_t destination, int source) const {
    const FakeMixerLine& line =
        source < 0 ? topology_.destinations[destination]
                   : topology_.destinations[destination].sources[static_cast<size_t>(source)];
    MixerLine described;
    described.destination = destination;
    described.source = source < 0 ? 0 : static_cast<uint32_t>(source);
    described.lineId = fakeLineId(destination, source);
    described.componentType = line.componentType;
    described.channels = 2;
    described.connections = source < 0 ? static_cast<uint32_t>(line.sources.size()) : 0;
    described.controls = static_cast<uint32_t>(line.controls.size());
    // Short names are cut to 15 bytes: "Line In" stays whole, and a control called "Microphone
    // Volume" becomes "Microphone Volu" in the same way below.
    described.shortName = line.name.substr(0, 15);
    described.name = line.name;
    return described;
}

MixerControl FakeMixer::describe(uint32_t controlId, const FakeMixerControl& control) const {
    MixerControl described;
    described.controlId = controlId;
    described.controlType = control.type;
    if (isList(control)) {
        described.flags = kControlFlagUniform | kControlFlagMultiple;
        described.multipleItems = static_cast<uint32_t>(control.booleans.size());
    } else {
        described.flags = kControlFlagUniform;
    }
    described.shortName = control.name.substr(0, 15);
    described.name = control.name;
    described.minimum = control.minimum;
    described.maximum = control.maximum;
    return described;
}

// kMixerOk when stored and changed, -1 when stored without a change, else the failure.
int FakeMixer::storeBooleans(uint32_t controlId, const std::vector<bool>& values) {
    std::lock_guard lock(mutex_);
    FakeMixerControl* control = controlOf(controlId);
    if (control == nullptr || control->booleans.empty()) {
        return kMixerInvalidControl;
    }
    // One flag per source is required; a partial list is refused and nothing is changed.
    if (values.size() != control->booleans.size()) {
        return kMixerInvalidParameter;
    }
    if (control->type == kControlMux && std::count(values.begin(), values.end(), true) != 1) {
        return kMixerInvalidValue;  // a multiplexer has exactly one source
    }
    if (control->booleans == values) {
        return -1;
    }
    control->booleans = values;
    return kMixerOk;
}

// Same results as storeBooleans, with -1 for "no change", a number that no MixerResult uses.
int FakeMixer::storeValue(uint32_t controlId, int32_t value) {
    std::lock_guard lock(mutex_);
    FakeMixerControl* control = controlOf(controlId);
    if (control == nullptr || !control->booleans.empty()) {
        return kMixerInvalidControl;
    }
    // Both limits are allowed, and values beyond them are refused, not clamped: the typical master
    // volume takes 65535 but not 65536.
    if (value < control->minimum || value > control->maximum) {
        return kMixerInvalidValue;
    }
    if (control->value == value) {
        return -1;
    }
    control->value = value;
    return kMixerOk;
}

void FakeMixer::notify(MixerEvent event, uint32_t id) {
    // Held while the callbacks run, so no device can be removed from the list midway. It is also
    // why a callback must not call into the mixer or close a device: it would wait for this same
    // mutex.
    std::lock_guard lock(mutex_);
    for (Device* device : devices_) {
        device->tell(event, id);
    }
}

uint32_t FakeMixer::controlId(uint32_t destinationType, uint32_t sourceType,
                              uint32_t controlType) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, place] : controls_) {
        const FakeMixerLine& destination = topology_.destinations[place.destination];
        if (destination.componentType != destinationType) {
            continue;
        }
        const FakeMixerLine& line =
            place.source < 0 ? destination : destination.sources[static_cast<size_t>(place.source)];
        // The first test makes both sides agree on whether the destination itself or a source is
        // meant. In the typical topology, speakers with source type 0 and kControlMute give id 2;
        // with kLineSourceWaveOut they give 4.
        if ((sourceType == 0) == (place.source < 0) &&
            (sourceType == 0 || line.componentType == sourceType) &&
            line.controls[place.index].type == controlType) {
            return id;
        }
    }
    return 0;
}

int32_t FakeMixer::value(uint32_t controlId) const {
    std::lock_guard lock(mutex_);
    // The cast is needed only because controlOf is not const; nothing is written. An unknown id
    // reads as 0, just like a control whose value is 0.
    const FakeMixerControl* control = const_cast<FakeMixer*>(this)->controlOf(controlId);
    return control == nullptr ? 0 : control->value;
}

std::vector<bool> FakeMixer::booleans(uint32_t controlId) const {
    std::lock_guard lock(mutex_);
    const FakeMixerControl* control = const_cast<FakeMixer*>(this)->controlOf(controlId);
    return control == nullptr ? std::vector<bool>() : control->booleans;
}

// Goes through the same checks as a device's setValue, but has no result: a refused or unchanged
// value is dropped silently and no event is sent.
void FakeMixer::setValueFromOutside(uint32_t controlId, int32_t value) {
    if (storeValue(controlId, value) == kMixerOk) {
        notify(MixerEvent::ControlChange, controlId);
    }
}

void FakeMixer::setBooleansFromOutside(uint32_t controlId, const std::vector<bool>& values) {
    if (storeBooleans(controlId, values) == kMixerOk) {
        notify(MixerEvent::ControlChange, controlId);
    }
}

// Changes nothing in the topology and does not check the id; the devices are told whatever is
// passed.
void FakeMixer::announceLineChange(uint32_t lineId) {
    notify(MixerEvent::LineChange, lineId);
}

int FakeMixer::openDevices() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(devices_.size());
}

VirtualMixerBackend::VirtualMixerBackend(std::vector<std::shared_ptr<FakeMixer>> mixers)
    : mixers_(std::move(mixers)) {}

// On a bad number caps stays as it was; otherwise it is reset first, so nothing from an earlier
// query is left in it. With one mixer only number 0 is valid.
int VirtualMixerBackend::deviceCaps(int deviceId, MixerCaps& caps) {
    if (deviceId < 0 || deviceId >= deviceCount()) {
        return kMixerBadDeviceId;
    }
    const FakeMixer& mixer = *mixers_[static_cast<size_t>(deviceId)];
    caps = MixerCaps{};
    caps.driverVersion = 0x0100;
    caps.productName = mixer.name();
    caps.destinations = mixer.destinationCount();
    return kMixerOk;
}

int VirtualMixerBackend::open(int deviceId, MixerCallback callback,
                              std::unique_ptr<MixerDevice>& device) {
    if (deviceId < 0 || deviceId >= deviceCount()) {
        return kMixerBadDeviceId;
    }
    // Opening the same number again gives another device on the same FakeMixer, so both see each
    // other's changes.
    device = mixers_[static_cast<size_t>(deviceId)]->open(std::move(callback));
    return kMixerOk;
}

}  // namespace korvane::platform::mixer
