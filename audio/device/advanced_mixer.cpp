/*
 * Drives a sound mixer through a fixed table of fourteen entries: opening a device fills the table
 * with the controls and lines found, and the getters and setters then work through those cached
 * records. Device callbacks are posted as messages to the callback window, which hands them to
 * MixerMessage; from there they reach the virtual ControlChanged and LineChanged. Microphone
 * muting goes either by the recording list or by the microphone volume, depending on listKind_.
 * Closing empties the table, so an available entry implies an open device.
 */
#include "audio/device/advanced_mixer.h"

#include <cstdlib>

#include "audio/device/sound_backends.h"
#include "foundation/text.h"

namespace korvane {

namespace mixer = platform::mixer;

std::string MixerItemName(int Index) {
    // The position in this array is the entry number of the header's constants, so 13 (SRC_MIC)
    // must stay at the fourteenth place; a new entry needs the same position in both.
    static const char* const names[] = {
        "CTRL_MASTER_VOLUME",  "CTRL_MASTER_MUTE", "CTRL_WAVEOUT_VOLUME",
        "CTRL_WAVEOUT_MUTE",   "CTRL_MIC_VOLUME",  "CTRL_WAVEIN_MIXERLIST",
        "CTRL_WAVEIN_MUXLIST", "CTRL_WAVEIN_MUTE", "CTRL_WAVEOUT_PEAK",
        "CTRL_WAVEIN_PEAK",    "DST_SPEAKER",      "DST_RECORDING",
        "SRC_WAVEOUT",         "SRC_MIC"};
    if (Index < 0 || Index >= static_cast<int>(std::size(names))) {
        return "";
    }
    return names[Index];
}

// The handler keeps a reference to the mixer, so the mixer has to outlive this window;
// TAdvancedMixer owns the window and destroys it in its own destructor.
TMixerCallBackWindow::TMixerCallBackWindow(platform::MessageLoop& loop, TAdvancedMixer& mixer)
    : loop_(loop),
      target_(
          loop,
          [&mixer](const platform::Message& message) {
              mixer.MixerMessage(message);
              return platform::LResult{0};
          },
          "TMixerCallBackWindow") {}

TMixerCallBackWindow::~TMixerCallBackWindow() {
    SetPolling(false);
}

bool TMixerCallBackWindow::SetPolling(bool On) {
    // Killing first lets a repeated call restart the timer under the same id. With On false
    // setTimer is not reached, and a setTimer that fails leaves polling_ false.
    loop_.killTimer(target_.handle(), kMixerPollTimer);
    polling_ = On && loop_.setTimer(target_.handle(), kMixerPollTimer, kMixerPollIntervalMs);
    return polling_;
}

TAdvancedMixer::TAdvancedMixer(TComponent* owner, Clock& clock) : TAdvancedAudio(owner, clock) {}

TAdvancedMixer::~TAdvancedMixer() {
    Destroying();
    // Close runs here because the overrides of this class no longer apply once the base destructor
    // starts. The callback window goes after it, since DeviceClose still uses it to stop the
    // timer.
    Close();
    callbackWindow_.reset();
    helpWindow_.reset();
}

void TAdvancedMixer::SetMixerBackend(std::shared_ptr<mixer::MixerBackend> backend) {
    // While open, device_ belongs to the current backend, so a replacement is ignored until the
    // mixer is closed.
    if (!IsOpen()) {
        backend_ = std::move(backend);
    }
}

mixer::MixerBackend& TAdvancedMixer::Backend() {
    // The default backend is created on first use and then kept, so its note is traced once and a
    // backend set earlier takes precedence.
    if (!backend_) {
        std::string note;
        backend_ = DefaultMixerBackend(&note);
        if (!note.empty()) {
            Trace(note);
        }
    }
    return *backend_;
}

int TAdvancedMixer::GetNumDevs() {
    return Backend().deviceCount();
}

std::string TAdvancedMixer::GetErrorText(int Code) {
    return mixer::mixerErrorText(Code);
}

int TAdvancedMixer::GetDevCaps(int DeviceId, TAudioDeviceCaps& Caps) {
    mixer::MixerCaps caps;
    const int result = SetResult(Backend().deviceCaps(DeviceId, caps));
    // On failure the caller's Caps stay as they were; on success they are reset first, so fields a
    // mixer does not supply hold their defaults.
    if (result == mixer::kMixerOk) {
        Caps = TAudioDeviceCaps{};
        Caps.ManufacturerId = caps.manufacturerId;
        Caps.ProductId = caps.productId;
        Caps.DriverVersion = caps.driverVersion;
        // The conversion comes before the cut because Windows-1252 has one byte per character: a
        // name of 40 characters keeps its first 31, whereas cutting UTF-8 could split a character.
        Caps.ProductName = utf8ToCp1252(caps.productName).substr(0, 31);
        Caps.Support = caps.support;
        Caps.Destinations = caps.destinations;
    }
    return result;
}

bool TAdvancedMixer::GetDefaultDevice(int& DeviceId) {
    DeviceId = 0;
    return false;
}

// A mixer moves no wave data, so the three buffer operations report "not supported".
int TAdvancedMixer::PrepareHeader(platform::sound::WaveHeader&) {
    return mixer::kMixerNotSupported;
}

int TAdvancedMixer::UnprepareHeader(platform::sound::WaveHeader&) {
    return mixer::kMixerNotSupported;
}

int TAdvancedMixer::AddBuffer(platform::sound::WaveHeader&) {
    return mixer::kMixerNotSupported;
}

int TAdvancedMixer::DeviceOpen(int DeviceId, const WaveFormatEx&, int, int) {
    // The window is made at the first open and reused by later ones. Without a message loop there
    // is none, and SetPolling then reports false.
    if (!callbackWindow_ && Loop() != nullptr) {
        callbackWindow_ = std::make_unique<TMixerCallBackWindow>(*Loop(), *this);
    }
    const platform::TargetHandle target = callbackWindow_ ? callbackWindow_->Handle() : 0;
    // The callback must exist before the device does, so it shares this cell and reads the handle
    // when it runs. The cell holds 0 until open has succeeded and the device's address is stored
    // in it.
    auto handle = std::make_shared<std::uintptr_t>(0);
    const auto callback = [target, handle](mixer::MixerEvent event, std::uint32_t id) {
        const std::uint32_t message = event == mixer::MixerEvent::ControlChange
                                          ? MM_MIXM_CONTROL_CHANGE
                                          : MM_MIXM_LINE_CHANGE;
        // Posting defers the work to the message target instead of running component code inside
        // the device's callback.
        platform::postMessage(target, message, *handle, static_cast<platform::LParam>(id));
    };
    std::unique_ptr<mixer::MixerDevice> device;
    const int result = SetResult(Backend().open(DeviceId, callback, device));
    if (result != mixer::kMixerOk) {
        return result;
    }
    device_ = std::move(device);
    Handle_ = reinterpret_cast<std::uintptr_t>(device_.get());
    *handle = Handle_;
    FindControls();
    return result;
}

int TAdvancedMixer::DeviceClose() {
    // Polling is stopped while the callback window can still be told. It does not resume at the
    // next open; SetPolling(true) has to be called again. The remembered microphone volume is not
    // cleared here.
    SetPolling(false);
    device_.reset();
    controls_ = {};
    lines_ = {};
    listKind_ = 0;
    return SetResult(mixer::kMixerOk);
}

int TAdvancedMixer::CreateHelpWindow(int DeviceId) {
    if (!helpWindow_ && Loop() != nullptr) {
        helpWindow_ = std::make_unique<platform::MessageTarget>(
            *Loop(), [](const platform::Message&) { return platform::LResult{0}; }, "advmixerhelp");
    }
    // Open requires a format, but DeviceOpen of this class uses neither the format nor the last
    // two parameters; the help target merely answers its messages with 0.
    return Open(DeviceId, WaveFormats[0], 0, helpWindow_ ? 1 : 0);
}

void TAdvancedMixer::TakeControl(int Index, const MixerLine& Line, std::uint32_t ControlType) {
    FoundControl& slot = controls_[static_cast<std::size_t>(Index)];
    slot.found = MixerGetLineControl(*device_, Line, ControlType, slot.control);
}

// Rebuilds the whole table from the open device. True means a device was there to search, not that
// anything was found; callers ask ControlAvailable for each entry.
bool TAdvancedMixer::FindControls() {
    // Clearing first keeps records of a previous search from surviving when a line or control has
    // disappeared.
    controls_ = {};
    lines_ = {};
    listKind_ = 0;
    if (!device_) {
        return false;
    }
    // Line entries start at 10, so DST_SPEAKER takes slot 0 and SRC_MIC slot 3.
    FoundLine& speaker = lines_[DST_SPEAKER - 10];
    FoundLine& recording = lines_[DST_RECORDING - 10];
    FoundLine& waveOut = lines_[SRC_WAVEOUT - 10];
    FoundLine& mic = lines_[SRC_MIC - 10];
    speaker.found = MixerGetSpeakerLine(*device_, speaker.line);
    if (speaker.found) {
        TakeControl(CTRL_MASTER_VOLUME, speaker.line, mixer::kControlVolume);
        TakeControl(CTRL_MASTER_MUTE, speaker.line, mixer::kControlMute);
        waveOut.found = MixerGetSourceLineByType(*device_, speaker.line, waveOut.line,
                                                 mixer::kLineSourceWaveOut);
        if (waveOut.found) {
            TakeControl(CTRL_WAVEOUT_VOLUME, waveOut.line, mixer::kControlVolume);
            TakeControl(CTRL_WAVEOUT_MUTE, waveOut.line, mixer::kControlMute);
            TakeControl(CTRL_WAVEOUT_PEAK, waveOut.line, mixer::kControlPeakMeter);
        }
    }
    recording.found = MixerGetRecordingLine(*device_, recording.line);
    if (recording.found) {
        TakeControl(CTRL_WAVEIN_MIXERLIST, recording.line, mixer::kControlMixer);
        TakeControl(CTRL_WAVEIN_MUXLIST, recording.line, mixer::kControlMux);
        // The multiplexer wins when the line offers both kinds. The 0 set above can mean "no list"
        // because the list entries are 5 and 6.
        if (controls_[CTRL_WAVEIN_MUXLIST].found) {
            listKind_ = CTRL_WAVEIN_MUXLIST;
        } else if (controls_[CTRL_WAVEIN_MIXERLIST].found) {
            listKind_ = CTRL_WAVEIN_MIXERLIST;
        }
        if (listKind_ != 0) {
            // Entry 7 is a copy of the list's record, which makes it available exactly when a list
            // was found and gives it the same controlId.
            controls_[CTRL_WAVEIN_MUTE] = controls_[static_cast<std::size_t>(listKind_)];
        }
        TakeControl(CTRL_WAVEIN_PEAK, recording.line, mixer::kControlPeakMeter);
    }
    // The microphone is looked up under the recording line, and under the speaker line just when
    // there is no recording line. A recording line without a microphone does not fall back.
    const FoundLine& micHost = recording.found ? recording : speaker;
    if (micHost.found) {
        mic.found = MixerGetSourceLineByType(*device_, micHost.line, mic.line,
                                             mixer::kLineSourceMicrophone);
        if (mic.found) {
            TakeControl(CTRL_MIC_VOLUME, mic.line, mixer::kControlVolume);
        }
    }
    // GetPeak returns absolute values, so the bounds are folded to match: a meter of -32768..32767
    // becomes 0..32768.
    for (int peak : {CTRL_WAVEOUT_PEAK, CTRL_WAVEIN_PEAK}) {
        MixerControl& control = controls_[static_cast<std::size_t>(peak)].control;
        const std::int32_t reach = std::max(std::abs(control.minimum), std::abs(control.maximum));
        control.minimum = 0;
        control.maximum = reach;
    }
    return true;
}

bool TAdvancedMixer::ControlAvailable(int Index) const {
    if (Index >= 0 && Index < kMixerControlCount) {
        return controls_[static_cast<std::size_t>(Index)].found;
    }
    if (Index >= DST_SPEAKER && Index <= SRC_MIC) {
        return lines_[static_cast<std::size_t>(Index - DST_SPEAKER)].found;
    }
    return false;
}

std::optional<MixerLine> TAdvancedMixer::MixerLineEntry(int Index) const {
    if (Index < DST_SPEAKER || Index > SRC_MIC || !ControlAvailable(Index)) {
        return std::nullopt;
    }
    // The names are converted in a copy, so the cached line keeps its UTF-8 text and repeated
    // calls do not convert twice.
    MixerLine line = lines_[static_cast<std::size_t>(Index - DST_SPEAKER)].line;
    line.name = utf8ToCp1252(line.name);
    line.shortName = utf8ToCp1252(line.shortName);
    return line;
}

std::optional<MixerControl> TAdvancedMixer::MixerControlEntry(int Index) const {
    if (Index < 0 || Index >= kMixerControlCount || !ControlAvailable(Index)) {
        return std::nullopt;
    }
    MixerControl control = Control(Index);
    control.name = utf8ToCp1252(control.name);
    control.shortName = utf8ToCp1252(control.shortName);
    return control;
}

std::int32_t TAdvancedMixer::GetVolume(int Index) {
    std::int32_t value = 0;
    // The literals are the master, wave and microphone volume entries. Any other index, a closed
    // mixer or an absent control gives 0, which a caller cannot tell from a volume of 0.
    if (device_ && (Index == 0 || Index == 2 || Index == 4) && ControlAvailable(Index)) {
        MixerGetUnsigned(*device_, Control(Index), value);
    }
    return value;
}

void TAdvancedMixer::SetVolume(int Index, std::int32_t Value) {
    // Value is passed on without clamping here; ControlBound gives the range to stay within.
    if (device_ && (Index == 0 || Index == 2 || Index == 4) && ControlAvailable(Index)) {
        MixerSetUnsigned(*device_, Control(Index), Value);
    }
}

std::int32_t TAdvancedMixer::ControlBound(int Which) const {
    static constexpr int controlOf[] = {CTRL_MIC_VOLUME, CTRL_MASTER_VOLUME, CTRL_WAVEOUT_VOLUME,
                                        CTRL_WAVEIN_PEAK, CTRL_WAVEOUT_PEAK};
    if (!device_ || Which < 0 || Which > 9) {
        return 0;
    }
    // Each control takes two numbers, minimum then maximum: 7 gives 7 / 2 = 3, the wave-in peak,
    // and its odd remainder picks the maximum.
    const MixerControl& control = Control(controlOf[Which / 2]);
    return Which % 2 == 0 ? control.minimum : control.maximum;
}

std::int32_t TAdvancedMixer::GetPeak(int Index) {
    std::int32_t value = 0;
    if (device_ && polling_ && (Index == CTRL_WAVEOUT_PEAK || Index == CTRL_WAVEIN_PEAK) &&
        ControlAvailable(Index) && MixerGetSigned(*device_, Control(Index), value)) {
        return std::abs(value);
    }
    return 0;
}

// Reads the whole list, changes the microphone's flag and writes the whole list back. Each item
// value packs an item number with a selected flag, and the number identifies the microphone.
void TAdvancedMixer::SetMicrophoneItem(int Index, bool Deselect) {
    std::vector<TMixerListItem> items;
    if (!ControlAvailable(Index) || !MixerListRead(*device_, Control(Index), items)) {
        return;
    }
    if (Index == CTRL_WAVEIN_MUXLIST) {
        // A multiplexer has one selected input, so the other flags are cleared before the
        // microphone is set; a mixer list keeps its other selections.
        for (TMixerListItem& item : items) {
            item.Value = MixerPackValue(MixerNumberOf(item.Value), false);
        }
    }
    for (TMixerListItem& item : items) {
        if (MixerNumberOf(item.Value) == mixer::kLineSourceMicrophone) {
            item.Value = MixerPackValue(MixerNumberOf(item.Value), !Deselect);
            break;
        }
    }
    MixerListWrite(*device_, Control(Index), items);
}

bool TAdvancedMixer::MicrophoneItemDeselected(int Index) {
    std::vector<TMixerListItem> items;
    if (!ControlAvailable(Index) || !MixerListRead(*device_, Control(Index), items)) {
        // A list that is absent or cannot be read counts as "not deselected", as does one without
        // a microphone item.
        return false;
    }
    for (const TMixerListItem& item : items) {
        if (MixerNumberOf(item.Value) == mixer::kLineSourceMicrophone) {
            return !MixerFlagOf(item.Value);
        }
    }
    return false;
}

void TAdvancedMixer::MuteMicrophoneByVolume(bool Mute) {
    if (!ControlAvailable(CTRL_MIC_VOLUME)) {
        return;
    }
    const MixerControl& volume = Control(CTRL_MIC_VOLUME);
    if (Mute) {
        // A second mute must not overwrite the saved volume: muting at 40000 saves 40000, and
        // muting again would otherwise save the minimum.
        if (mutedMicVolume_ < 0) {
            mutedMicVolume_ = GetVolume(CTRL_MIC_VOLUME);
        }
        SetVolume(CTRL_MIC_VOLUME, volume.minimum);
        return;
    }
    // Unmuting gives back the volume from before; without one (muted in an earlier run) a
    // microphone left at its minimum gets the middle of its range.
    if (mutedMicVolume_ >= 0) {
        SetVolume(CTRL_MIC_VOLUME, static_cast<std::int32_t>(mutedMicVolume_));
    } else if (GetVolume(CTRL_MIC_VOLUME) == volume.minimum) {
        // With a range of 0..65535 this sets 32767; adding the minimum keeps it centred for ranges
        // that do not start at 0.
        SetVolume(CTRL_MIC_VOLUME, volume.minimum + (volume.maximum - volume.minimum) / 2);
    }
    mutedMicVolume_ = -1;
}

void TAdvancedMixer::SetControlValue(int Index, bool Value) {
    if (!device_) {
        return;
    }
    switch (Index) {
        case CTRL_MASTER_MUTE:
        case CTRL_WAVEOUT_MUTE:
            if (ControlAvailable(Index)) {
                MixerSetBoolean(*device_, Control(Index), Value);
            }
            break;
        case CTRL_WAVEIN_MIXERLIST:
        case CTRL_WAVEIN_MUXLIST:
            SetMicrophoneItem(Index, Value);
            break;
        case CTRL_WAVEIN_MUTE:
            // A mixer list can simply drop the microphone. With a multiplexer muting goes by
            // volume and leaves the selection alone, while unmuting also selects the microphone,
            // as another input may be chosen. Without a list the volume does both.
            if (listKind_ == CTRL_WAVEIN_MIXERLIST) {
                SetControlValue(CTRL_WAVEIN_MIXERLIST, Value);
            } else if (listKind_ == CTRL_WAVEIN_MUXLIST && !Value) {
                SetControlValue(CTRL_WAVEIN_MUXLIST, false);
                MuteMicrophoneByVolume(false);
            } else {
                MuteMicrophoneByVolume(Value);
            }
            break;
        default:
            break;
    }
}

bool TAdvancedMixer::GetControlValue(int Index) {
    if (!device_) {
        return false;
    }
    bool value = false;
    switch (Index) {
        case CTRL_MASTER_MUTE:
        case CTRL_WAVEOUT_MUTE:
            if (ControlAvailable(Index)) {
                MixerGetBoolean(*device_, Control(Index), value);
            }
            return value;
        case CTRL_WAVEIN_MIXERLIST:
        case CTRL_WAVEIN_MUXLIST:
            return MicrophoneItemDeselected(Index);
        case CTRL_WAVEIN_MUTE:
            if (listKind_ == CTRL_WAVEIN_MIXERLIST) {
                return MicrophoneItemDeselected(CTRL_WAVEIN_MIXERLIST);
            }
            // A multiplexer set to another input therefore reads as muted even when no volume was
            // saved.
            return mutedMicVolume_ >= 0 || (listKind_ == CTRL_WAVEIN_MUXLIST &&
                                            MicrophoneItemDeselected(CTRL_WAVEIN_MUXLIST));
        default:
            return false;
    }
}

bool TAdvancedMixer::SetPolling(bool On) {
    // The request counts only while open, and the result is what the window reports, so polling_
    // is true just when the timer was started.
    polling_ = callbackWindow_ ? callbackWindow_->SetPolling(On && IsOpen()) : false;
    return polling_;
}

void TAdvancedMixer::LineChanged(std::intptr_t, std::uint32_t) {}

// The nested calls are virtual, so an override sees the derived report of entry 7 as well. Entry 7
// matches neither condition, which ends the recursion.
void TAdvancedMixer::ControlChanged(int Index) {
    if (Index == CTRL_WAVEIN_MIXERLIST || Index == CTRL_WAVEIN_MUXLIST) {
        ControlChanged(CTRL_WAVEIN_MUTE);
    }
    // Without a mixer list the microphone is muted by its volume: a volume change is a
    // change of entry 7 too, and a volume raised by anyone ends that muting.
    if (Index == CTRL_MIC_VOLUME && listKind_ != CTRL_WAVEIN_MIXERLIST) {
        // Muting itself causes a volume change, but then the volume stands at the minimum and the
        // saved value is kept.
        if (mutedMicVolume_ >= 0 &&
            GetVolume(CTRL_MIC_VOLUME) != Control(CTRL_MIC_VOLUME).minimum) {
            mutedMicVolume_ = -1;
        }
        ControlChanged(CTRL_WAVEIN_MUTE);
    }
}

void TAdvancedMixer::MixerMessage(const platform::Message& Message) {
    switch (Message.Msg) {
        case MM_MIXM_CONTROL_CHANGE:
            // Entry 7 shares its control with the recording list; it is reported through
            // the list's entry (ControlChanged), not twice.
            for (int i = 0; i < kMixerControlCount; ++i) {
                if (i != CTRL_WAVEIN_MUTE && ControlAvailable(i) &&
                    Control(i).controlId == static_cast<std::uint32_t>(Message.lParam)) {
                    ControlChanged(i);
                }
            }
            break;
        case MM_MIXM_LINE_CHANGE:
            // The table is rebuilt before LineChanged so that an override already sees the new
            // lines; references obtained from Control now show the new records.
            FindControls();
            LineChanged(static_cast<std::intptr_t>(Message.wParam),
                        static_cast<std::uint32_t>(Message.lParam));
            break;
        case platform::kWmTimer:
            // A tick that arrives after polling has ended is dropped here.
            if (IsOpen() && polling_) {
                ControlChanged(CTRL_WAVEOUT_PEAK);
                ControlChanged(CTRL_WAVEIN_PEAK);
            }
            break;
        default:
            break;
    }
}

}  // namespace korvane
