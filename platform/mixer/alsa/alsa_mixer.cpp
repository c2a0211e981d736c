/*
 * Presents a sound card's ALSA simple mixer as destinations (speakers, recording), their source
 * lines and numbered controls. Opening a device loads the ALSA mixer and builds this model once;
 * later calls look up a line or control in it and read or write the ALSA elements bound to the
 * control. A watcher thread for each device waits for ALSA events, compares the controls with
 * their last known values and reports differences through the callback. The watcher and the
 * callers share one ALSA handle, so access to it after construction is guarded by the device's
 * mutex.
 */
#include "platform/mixer/alsa/alsa_mixer.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/thread_start.h"

namespace korvane::platform::mixer {

namespace {

// Device ids are positions in this list, not card numbers: with cards 0 and 2 present, device 1 is
// card 2. The list is read afresh on each call, so ids can shift when a card comes or goes.
std::vector<int> soundCards() {
    std::vector<int> cards;
    int card = -1;
    // Starting from -1 asks ALSA for the first card; it sets the number back to -1 after the last
    // one.
    while (snd_card_next(&card) == 0 && card >= 0) {
        cards.push_back(card);
    }
    return cards;
}

std::string lowered(std::string text) {
    // The character goes through unsigned char because tolower is undefined for negative values,
    // which bytes above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct MixerCloser {
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};

// What an ALSA-backed control reads and writes.
enum class Binding { PlaybackVolume, PlaybackMute, CaptureVolume, CaptureEnum, CaptureSwitches };

// The info is what callers get to see, the binding and elements say how to reach it in ALSA. The
// elements belong to the mixer handle and are valid only while it is open. The last values are the
// watcher's basis for comparison; for a control with booleans, lastValue stays 0.
struct Control {
    MixerControl info;
    Binding binding;
    std::vector<snd_mixer_elem_t*> elements;  // one, or one per item (capture switches)
    std::vector<bool> lastBooleans;
    int32_t lastValue = 0;
};

struct Line {
    MixerLine info;
    // Indexes rather than pointers, because the vector of controls moves its contents as it grows
    // during building.
    std::vector<size_t> controls;  // indexes into the device's controls
};

struct Destination {
    Line line;
    std::vector<Line> sources;
};

// Looks for the element with this name and index 0; gives null when the card has none, which
// callers must expect. The id lives on the stack and is gone on return.
snd_mixer_elem_t* findElement(snd_mixer_t* mixer, const char* name) {
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_name(id, name);
    snd_mixer_selem_id_set_index(id, 0);
    return snd_mixer_find_selem(mixer, id);
}

// Lines, control ids and bindings do not change after the constructor, so lookups take no lock.
// What does change, the ALSA handle's state and the last values, is used under mutex_ once the
// watcher runs.
class AlsaMixerDevice : public MixerDevice {
  public:
    AlsaMixerDevice(snd_mixer_t* mixer, MixerCallback callback)
        : mixer_(mixer), callback_(std::move(callback)) {
        buildModel();
        // The starting values are read before the watcher exists, so no lock is needed and the
        // first event does not report unchanged controls as changed.
        for (Control& control : controls_) {
            readInto(control, control.lastValue, control.lastBooleans);
        }
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // Without a wake-up descriptor no watcher is started, as the destructor would have no way
        // to end its endless poll.
        if (wakeFd_ >= 0) {
            try {
                watcher_ = startThread([this] { watch(); });
            } catch (const std::system_error&) {
                // The mixer works without its watcher; only changes made elsewhere go unseen.
            }
        }
    }
    // The order matters: wake the watcher, join it, then close the descriptor it polls. The mixer
    // handle is closed after this body, when the members are destroyed, so the watcher cannot
    // touch a closed handle. The callback runs on the watcher thread and must not destroy the
    // device, since a thread cannot join itself.
    ~AlsaMixerDevice() override {
        if (watcher_.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
            watcher_.join();
        }
        if (wakeFd_ >= 0) {
            ::close(wakeFd_);
        }
    }

    // Destinations are numbered from 0 without gaps, so a caller can count up until
    // kMixerInvalidLine; deviceCaps does so.
    int destinationLine(uint32_t destination, MixerLine& line) override {
        if (destination >= destinations_.size()) {
            return kMixerInvalidLine;
        }
        line = destinations_[destination].line.info;
        return kMixerOk;
    }
    int sourceLine(uint32_t destination, uint32_t source, MixerLine& line) override {
        if (destination >= destinations_.size() ||
            source >= destinations_[destination].sources.size()) {
            return kMixerInvalidLine;
        }
        line = destinations_[destination].sources[source].info;
        return kMixerOk;
    }
    // Searches destinations only; a source line is reached through sourceLine.
    int lineByComponentType(uint32_t componentType, MixerLine& line) override {
        for (const Destination& destination : destinations_) {
            if (destination.line.info.componentType == componentType) {
                line = destination.line.info;
                return kMixerOk;
            }
        }
        return kMixerInvalidLine;
    }
    // Gives the first control of that type on the line itself; controls of a destination's sources
    // are not searched.
    int controlByType(uint32_t lineId, uint32_t controlType, MixerControl& control) override {
        const Line* line = findLine(lineId);
        if (line == nullptr) {
            return kMixerInvalidLine;
        }
        for (size_t index : line->controls) {
            if (controls_[index].info.controlType == controlType) {
                control = controls_[index].info;
                return kMixerOk;
            }
        }
        return kMixerInvalidControl;
    }
    // The items of a multiple-item control are the source lines of the destination that holds it.
    // buildRecording makes one source per item in the same order, so entry i here belongs to
    // boolean i in getBooleans and setBooleans.
    int listItems(uint32_t controlId, std::vector<MixerListItem>& items) override {
        const Control* control = find(controlId);
        if (control == nullptr || control->info.multipleItems == 0) {
            return kMixerInvalidControl;
        }
        items.clear();
        for (const Destination& destination : destinations_) {
            // Control ids start at 1 and the line keeps indexes from 0, hence the subtraction.
            if (std::find(destination.line.controls.begin(), destination.line.controls.end(),
                          controlId - 1) == destination.line.controls.end()) {
                continue;
            }
            for (const Line& source : destination.sources) {
                items.push_back({source.info.lineId, source.info.componentType, source.info.name});
            }
        }
        return kMixerOk;
    }
    // Serves mute, source choice and capture switches; volumes are refused here and read with
    // getValue.
    int getBooleans(uint32_t controlId, std::vector<bool>& values) override {
        Control* control = find(controlId);
        if (control == nullptr || control->binding == Binding::PlaybackVolume ||
            control->binding == Binding::CaptureVolume) {
            return kMixerInvalidControl;
        }
        int32_t unused = 0;
        std::lock_guard lock(mutex_);
        readInto(*control, unused, values);
        return kMixerOk;
    }
    int setBooleans(uint32_t controlId, const std::vector<bool>& values) override {
        Control* control = find(controlId);
        if (control == nullptr) {
            return kMixerInvalidControl;
        }
        std::lock_guard lock(mutex_);
        switch (control->binding) {
            // The sense is reversed: true means muted, while an ALSA playback switch of 1 lets the
            // sound through. So {true} writes 0.
            case Binding::PlaybackMute:
                if (values.size() != 1) {
                    return kMixerInvalidParameter;
                }
                return snd_mixer_selem_set_playback_switch_all(control->elements[0],
                                                               values[0] ? 0 : 1) < 0
                           ? kMixerError
                           : kMixerOk;
            // A card with an enumerated source records from one input at a time, so exactly one
            // value must be true. With three items, {false, true, false} selects item 1; {true,
            // true, false} is refused before anything is written.
            case Binding::CaptureEnum: {
                if (values.size() != control->info.multipleItems ||
                    std::count(values.begin(), values.end(), true) != 1) {
                    return kMixerInvalidValue;
                }
                const auto item = static_cast<unsigned>(
                    std::find(values.begin(), values.end(), true) - values.begin());
                // Enumerated items are set channel by channel, so the same item is written for
                // each channel id ALSA knows.
                for (int channel = 0; channel <= SND_MIXER_SCHN_LAST; ++channel) {
                    snd_mixer_selem_set_enum_item(
                        control->elements[0], static_cast<snd_mixer_selem_channel_id_t>(channel),
                        item);
                }
                return kMixerOk;
            }
            // Here each item has its own switch, so any combination is accepted, also none or
            // several at once.
            case Binding::CaptureSwitches:
                if (values.size() != control->elements.size()) {
                    return kMixerInvalidParameter;
                }
                for (size_t i = 0; i < values.size(); ++i) {
                    snd_mixer_selem_set_capture_switch_all(control->elements[i], values[i] ? 1 : 0);
                }
                return kMixerOk;
            default:
                return kMixerInvalidControl;
        }
    }
    int getValue(uint32_t controlId, int32_t& value) override {
        Control* control = find(controlId);
        if (control == nullptr || (control->binding != Binding::PlaybackVolume &&
                                   control->binding != Binding::CaptureVolume)) {
            return kMixerInvalidControl;
        }
        std::vector<bool> unused;
        std::lock_guard lock(mutex_);
        readInto(*control, value, unused);
        return kMixerOk;
    }
    // The range is the card's own, as ALSA reported it when the model was built; values are not
    // scaled or clamped. A control that is not a volume may pass the range check, for example a
    // mute with value 1, and is then refused by its binding.
    int setValue(uint32_t controlId, int32_t value) override {
        Control* control = find(controlId);
        if (control == nullptr) {
            return kMixerInvalidControl;
        }
        if (value < control->info.minimum || value > control->info.maximum) {
            return kMixerInvalidValue;
        }
        std::lock_guard lock(mutex_);
        int error;
        // Channels are set to one level, which fits the uniform flag given in addControl and the
        // reading of a single channel in readInto.
        if (control->binding == Binding::PlaybackVolume) {
            error = snd_mixer_selem_set_playback_volume_all(control->elements[0], value);
        } else if (control->binding == Binding::CaptureVolume) {
            error = snd_mixer_selem_set_capture_volume_all(control->elements[0], value);
        } else {
            return kMixerInvalidControl;
        }
        return error < 0 ? kMixerError : kMixerOk;
    }

  private:
    // An id is the index plus 1, so 0 is never valid. The pointer stays good for the device's life
    // because controls_ does not grow after construction.
    Control* find(uint32_t controlId) {
        return controlId >= 1 && controlId <= controls_.size() ? &controls_[controlId - 1]
                                                               : nullptr;
    }
    // Tries each destination and then its sources; the ids made by makeLine do not overlap between
    // the two.
    const Line* findLine(uint32_t lineId) const {
        for (const Destination& destination : destinations_) {
            if (destination.line.info.lineId == lineId) {
                return &destination.line;
            }
            for (const Line& source : destination.sources) {
                if (source.info.lineId == lineId) {
                    return &source;
                }
            }
        }
        return nullptr;
    }

    // Called with mutex_ held (or before the watcher runs).
    void readInto(const Control& control, int32_t& value, std::vector<bool>& booleans) {
        long level = 0;
        int on = 0;
        booleans.clear();
        switch (control.binding) {
            case Binding::PlaybackVolume:
                snd_mixer_selem_get_playback_volume(control.elements[0], SND_MIXER_SCHN_FRONT_LEFT,
                                                    &level);
                value = static_cast<int32_t>(level);
                break;
            case Binding::CaptureVolume:
                snd_mixer_selem_get_capture_volume(control.elements[0], SND_MIXER_SCHN_FRONT_LEFT,
                                                   &level);
                value = static_cast<int32_t>(level);
                break;
            case Binding::PlaybackMute:
                snd_mixer_selem_get_playback_switch(control.elements[0], SND_MIXER_SCHN_FRONT_LEFT,
                                                    &on);
                // ALSA's "on" means audible, so a switch of 0 is reported as muted.
                booleans.push_back(on == 0);
                break;
            case Binding::CaptureEnum: {
                unsigned item = 0;
                snd_mixer_selem_get_enum_item(control.elements[0], SND_MIXER_SCHN_FRONT_LEFT,
                                              &item);
                // Turns the chosen item into one boolean per item: item 2 of 4 becomes {false,
                // false, true, false}.
                for (uint32_t i = 0; i < control.info.multipleItems; ++i) {
                    booleans.push_back(i == item);
                }
                break;
            }
            case Binding::CaptureSwitches:
                for (snd_mixer_elem_t* element : control.elements) {
                    snd_mixer_selem_get_capture_switch(element, SND_MIXER_SCHN_FRONT_LEFT, &on);
                    booleans.push_back(on != 0);
                }
                break;
        }
    }

    // Appends a control and ties it to the line. The id is taken before the append and the index
    // after it, so the first control has id 1 and index 0, as find expects. A non-zero item count
    // marks the control as multiple, which listItems requires.
    size_t addControl(Line& line, uint32_t type, const std::string& name, Binding binding,
                      std::vector<snd_mixer_elem_t*> elements, long minimum, long maximum,
                      uint32_t items = 0) {
        Control control;
        control.info.controlId = static_cast<uint32_t>(controls_.size() + 1);
        control.info.controlType = type;
        control.info.flags = kControlFlagUniform | (items > 0 ? kControlFlagMultiple : 0);
        control.info.multipleItems = items;
        control.info.name = name;
        // Cut to 15 characters: "Capture Switches" becomes "Capture Switche".
        control.info.shortName = name.substr(0, 15);
        control.info.minimum = static_cast<int32_t>(minimum);
        control.info.maximum = static_cast<int32_t>(maximum);
        control.binding = binding;
        control.elements = std::move(elements);
        controls_.push_back(std::move(control));
        line.controls.push_back(controls_.size() - 1);
        ++line.info.controls;
        return controls_.size() - 1;
    }

    // A negative source makes a destination line, whose id is the destination number. A source's
    // id has its number plus 1 in the upper 16 bits: destination 1, source 0 gives 0x10001. The
    // plus 1 keeps source 0 from sharing its destination's id.
    static Line makeLine(uint32_t destination, int source, uint32_t type, const std::string& name) {
        Line line;
        line.info.destination = destination;
        line.info.source = source < 0 ? 0 : static_cast<uint32_t>(source);
        line.info.lineId =
            source < 0 ? destination : ((static_cast<uint32_t>(source) + 1) << 16) | destination;
        line.info.componentType = type;
        line.info.channels = 2;
        line.info.name = name;
        line.info.shortName = name.substr(0, 15);
        return line;
    }

    // A null element adds nothing. That happens when a card has "PCM" but no "Master": the speaker
    // line then exists without controls of its own. Volume and mute are added separately because
    // an element may have just one of them.
    void addPlaybackControls(Line& line, snd_mixer_elem_t* element, const std::string& name) {
        if (element == nullptr) {
            return;
        }
        long minimum = 0;
        long maximum = 0;
        if (snd_mixer_selem_has_playback_volume(element)) {
            snd_mixer_selem_get_playback_volume_range(element, &minimum, &maximum);
            addControl(line, kControlVolume, name + " Volume", Binding::PlaybackVolume, {element},
                       minimum, maximum);
        }
        if (snd_mixer_selem_has_playback_switch(element)) {
            addControl(line, kControlMute, name + " Mute", Binding::PlaybackMute, {element}, 0, 1);
        }
    }

    void addCaptureVolume(Line& line, snd_mixer_elem_t* element, const std::string& name) {
        if (element == nullptr || !snd_mixer_selem_has_capture_volume(element)) {
            return;
        }
        long minimum = 0;
        long maximum = 0;
        snd_mixer_selem_get_capture_volume_range(element, &minimum, &maximum);
        addControl(line, kControlVolume, name + " Volume", Binding::CaptureVolume, {element},
                   minimum, maximum);
    }

    // The speakers come first, so recording is destination 1 on a card with playback elements and
    // destination 0 on one without.
    void buildModel() {
        snd_mixer_elem_t* master = findElement(mixer_.get(), "Master");
        snd_mixer_elem_t* pcm = findElement(mixer_.get(), "PCM");
        if (master != nullptr || pcm != nullptr) {
            Destination speakers;
            // The number of destinations so far is the index this one will get when it is pushed
            // below; the line ids depend on the two being equal.
            const auto d = static_cast<uint32_t>(destinations_.size());
            speakers.line = makeLine(d, -1, kLineDestinationSpeakers, "Master");
            addPlaybackControls(speakers.line, master, "Master");
            if (pcm != nullptr) {
                speakers.sources.push_back(makeLine(d, 0, kLineSourceWaveOut, "PCM"));
                // The controls go to the line already stored in the vector, as the line keeps
                // their indexes and count.
                addPlaybackControls(speakers.sources.back(), pcm, "PCM");
            }
            speakers.line.info.connections = static_cast<uint32_t>(speakers.sources.size());
            destinations_.push_back(std::move(speakers));
        }
        buildRecording();
    }

    // Builds the recording destination in one of three shapes: one enumerated source control, a
    // set of capture switches, or a single assumed microphone when there is only a "Capture"
    // element. An enumerated control wins over switches when the card has both.
    void buildRecording() {
        snd_mixer_elem_t* sourceEnum = nullptr;
        std::vector<snd_mixer_elem_t*> switches;
        for (snd_mixer_elem_t* element = snd_mixer_first_elem(mixer_.get()); element != nullptr;
             element = snd_mixer_elem_next(element)) {
            if (!snd_mixer_selem_is_active(element)) {
                continue;
            }
            const std::string name = snd_mixer_selem_get_name(element);
            // The first enumerated capture element is taken. "Capture" is left out of the switches
            // because it is the card's overall capture control, not one of the inputs; it serves
            // below as a source of volume.
            if (sourceEnum == nullptr && snd_mixer_selem_is_enum_capture(element)) {
                sourceEnum = element;
            } else if (snd_mixer_selem_has_capture_switch(element) && name != "Capture") {
                switches.push_back(element);
            }
        }
        snd_mixer_elem_t* capture = findElement(mixer_.get(), "Capture");
        // With no way to record, no destination is added, so callers do not meet an empty
        // recording line.
        if (sourceEnum == nullptr && switches.empty() && capture == nullptr) {
            return;
        }
        Destination recording;
        const auto d = static_cast<uint32_t>(destinations_.size());
        recording.line = makeLine(d, -1, kLineDestinationWaveIn, "Capture");
        std::vector<std::string> names;
        if (sourceEnum != nullptr) {
            const int count = snd_mixer_selem_get_enum_items(sourceEnum);
            for (int i = 0; i < count; ++i) {
                // The buffer is zeroed and its last byte is kept out of the length given to ALSA,
                // so the text always ends with a zero byte.
                char text[64] = {};
                snd_mixer_selem_get_enum_item_name(sourceEnum, static_cast<unsigned>(i),
                                                   sizeof text - 1, text);
                names.emplace_back(text);
            }
            // The items are numbered from 0, so four of them give a range of 0 to 3.
            addControl(recording.line, kControlMux, "Capture Source", Binding::CaptureEnum,
                       {sourceEnum}, 0, static_cast<long>(names.size()) - 1,
                       static_cast<uint32_t>(names.size()));
        } else if (!switches.empty()) {
            for (snd_mixer_elem_t* element : switches) {
                names.emplace_back(snd_mixer_selem_get_name(element));
            }
            addControl(recording.line, kControlMixer, "Capture Switches", Binding::CaptureSwitches,
                       switches, 0, static_cast<long>(switches.size()) - 1,
                       static_cast<uint32_t>(switches.size()));
        } else {
            // This name is classified as a microphone below, which lets the line receive the
            // volume of "Capture".
            names.emplace_back("Mic");
        }
        // Only the first microphone gets a volume: with "Front Mic" and "Rear Mic", in that order,
        // it is "Front Mic". This keeps the shared "Capture" volume from appearing on several
        // lines.
        bool micVolumeGiven = false;
        for (size_t s = 0; s < names.size(); ++s) {
            const uint32_t type = componentTypeOfAlsaName(names[s]);
            recording.sources.push_back(makeLine(d, static_cast<int>(s), type, names[s]));
            if (type == kLineSourceMicrophone && !micVolumeGiven) {
                snd_mixer_elem_t* mic = findElement(mixer_.get(), names[s].c_str());
                // An element with the source's name may be missing, or may only control playback;
                // the "Capture" element then takes its place. If that is null too,
                // addCaptureVolume adds nothing.
                if (mic == nullptr || !snd_mixer_selem_has_capture_volume(mic)) {
                    mic = capture;
                }
                addCaptureVolume(recording.sources.back(), mic, names[s]);
                micVolumeGiven = true;
            }
        }
        recording.line.info.connections = static_cast<uint32_t>(recording.sources.size());
        destinations_.push_back(std::move(recording));
    }

    // Watches the mixer for changes made by anyone and reports each changed control.
    void watch() {
        for (;;) {
            // The list is built anew each round, with the wake-up descriptor first and ALSA's own
            // after it, as ALSA may change its descriptors.
            std::vector<pollfd> fds(1);
            fds[0] = {wakeFd_, POLLIN, 0};
            {
                std::lock_guard lock(mutex_);
                const int count = snd_mixer_poll_descriptors_count(mixer_.get());
                if (count > 0) {
                    fds.resize(1 + static_cast<size_t>(count));
                    snd_mixer_poll_descriptors(mixer_.get(), fds.data() + 1,
                                               static_cast<unsigned>(count));
                }
            }
            // Waits without the lock, so callers can read and set controls meanwhile. After an
            // interruption the wake-up entry still holds no event, and the round goes on
            // harmlessly.
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
                return;
            }
            if (fds[0].revents & POLLIN) {
                return;
            }
            std::vector<uint32_t> changed;
            {
                std::lock_guard lock(mutex_);
                // Must come before the reading: it takes in the pending events and refreshes the
                // values ALSA keeps for the elements.
                snd_mixer_handle_events(mixer_.get());
                for (Control& control : controls_) {
                    // Starts at 0 because readInto leaves it alone for controls with booleans,
                    // whose lastValue is 0 as well; another start would report them as changed
                    // each time.
                    int32_t value = 0;
                    std::vector<bool> booleans;
                    readInto(control, value, booleans);
                    // The setters do not update the last values, so a change made through this
                    // device is reported like one from elsewhere. Several changes between two
                    // rounds give one report per control.
                    if (value != control.lastValue || booleans != control.lastBooleans) {
                        control.lastValue = value;
                        control.lastBooleans = booleans;
                        changed.push_back(control.info.controlId);
                    }
                }
            }
            // Called after the lock is released, so the callback may call getValue or setValue;
            // under the lock that would deadlock, as the mutex is not recursive.
            for (uint32_t id : changed) {
                if (callback_) {
                    callback_(MixerEvent::ControlChange, id);
                }
            }
        }
    }

    std::unique_ptr<snd_mixer_t, MixerCloser> mixer_;
    MixerCallback callback_;
    std::mutex mutex_;
    std::vector<Destination> destinations_;
    std::vector<Control> controls_;
    // Stays -1 when the descriptor could not be made; the device then runs without a watcher.
    int wakeFd_ = -1;
    std::thread watcher_;
};

// The steps must run in this order: open, attach to the card, register the simple elements, load
// them. On success the caller owns the handle; when a step after opening fails, it is closed here
// and set to null.
int openMixer(const std::string& name, snd_mixer_t*& mixer) {
    if (snd_mixer_open(&mixer, 0) < 0) {
        return kMixerError;
    }
    if (snd_mixer_attach(mixer, name.c_str()) < 0 ||
        snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0) {
        snd_mixer_close(mixer);
        mixer = nullptr;
        return kMixerBadDeviceId;
    }
    return kMixerOk;
}

}  // namespace

// Matches parts of the name without regard to case, and the first match wins: "Mic/Line" counts as
// a microphone, "Line In" as a line. Names without a match are undefined, not an error.
uint32_t componentTypeOfAlsaName(const std::string& name) {
    const std::string text = lowered(name);
    if (text.find("mic") != std::string::npos) {
        return kLineSourceMicrophone;
    }
    if (text.find("line") != std::string::npos) {
        return kLineSourceLine;
    }
    if (text.find("cd") != std::string::npos) {
        return kLineSourceCompactDisc;
    }
    return kLineSourceUndefined;
}

int AlsaMixerBackend::deviceCount() {
    return static_cast<int>(soundCards().size());
}

// Succeeds for any listed card: if its mixer cannot be opened, the destination count just keeps
// its default.
int AlsaMixerBackend::deviceCaps(int deviceId, MixerCaps& caps) {
    const std::vector<int> cards = soundCards();
    if (deviceId < 0 || static_cast<size_t>(deviceId) >= cards.size()) {
        return kMixerBadDeviceId;
    }
    const int card = cards[static_cast<size_t>(deviceId)];
    caps = MixerCaps{};
    caps.driverVersion = SND_LIB_VERSION;
    // ALSA allocates the name for the caller, who has to release it with free after copying it.
    char* name = nullptr;
    if (snd_card_get_name(card, &name) == 0 && name != nullptr) {
        caps.productName = name;
        std::free(name);
    }
    std::unique_ptr<MixerDevice> device;
    // Opens the device for the length of this call, without a callback, because the number of
    // destinations is known only after the model is built.
    if (open(deviceId, nullptr, device) == kMixerOk) {
        MixerLine line;
        // The count doubles as the next index to try, so the loop stops with the number of
        // destinations found.
        while (device->destinationLine(caps.destinations, line) == kMixerOk) {
            ++caps.destinations;
        }
    }
    return kMixerOk;
}

// On failure `device` is left as it was; on success the new device owns the ALSA handle and closes
// it.
int AlsaMixerBackend::open(int deviceId, MixerCallback callback,
                           std::unique_ptr<MixerDevice>& device) {
    const std::vector<int> cards = soundCards();
    if (deviceId < 0 || static_cast<size_t>(deviceId) >= cards.size()) {
        return kMixerBadDeviceId;
    }
    snd_mixer_t* mixer = nullptr;
    const int result =
        openMixer("hw:" + std::to_string(cards[static_cast<size_t>(deviceId)]), mixer);
    if (result != kMixerOk) {
        return result;
    }
    device = std::make_unique<AlsaMixerDevice>(mixer, std::move(callback));
    return kMixerOk;
}

}  // namespace korvane::platform::mixer
