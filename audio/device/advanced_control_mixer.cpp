/*
 * Keeps a form's widgets and the mixer's controls in step in both directions. A successful Open
 * calls ConnectControls, which takes each widget's range and state from the mixer and hooks its
 * event to ControlEdited. From then on a user's change goes through ControlEdited into the mixer,
 * and a mixer change arrives in ControlChanged and is shown in the widgets. Both directions share
 * updating_: while it is set, widget events are ignored, so showing a value does not write it
 * back.
 */
#include "audio/device/advanced_control_mixer.h"

namespace korvane {

namespace {

constexpr const char* kSpeakerOffGlyph = "AUD_VOLD";
constexpr const char* kSpeakerOnGlyph = "AUD_VOLE";
constexpr const char* kMicrophoneOffGlyph = "AUD_MICD";
constexpr const char* kMicrophoneOnGlyph = "AUD_MICE";

}  // namespace

TAdvancedControlMixer::~TAdvancedControlMixer() {
    Destroying();
    // The form's widgets may outlive the mixer: they must not call into it any more.
    for (TMixerTrackBar* bar : {MasterVolume, WaveVolume, MicrophoneVolume}) {
        if (bar != nullptr) {
            bar->OnChange = nullptr;
        }
    }
    for (TMixerCheckBox* box : {MasterMute, WaveMute, SpeakerOff, MicrophoneMute}) {
        if (box != nullptr) {
            box->OnClick = nullptr;
        }
    }
    for (TMixerToggleButton* button : {SpeakerButton, MicrophoneButton}) {
        if (button != nullptr) {
            button->OnClick = nullptr;
        }
    }
    // Runs after the hooks are gone, so a widget event during closing no longer reaches this
    // object. Virtual calls made from a destructor do not reach overrides in a further derived
    // class.
    Close();
}

int TAdvancedControlMixer::Open(int DeviceId, const WaveFormatEx& Format, int BufferSize,
                                int BufferCount) {
    const int result = TAdvancedMixer::Open(DeviceId, Format, BufferSize, BufferCount);
    if (result == 0) {
        ConnectControls();
    }
    return result;
}

void TAdvancedControlMixer::LineChanged(std::intptr_t hMixer, std::uint32_t LineId) {
    if (OnMixerLineChange) {
        OnMixerLineChange(hMixer, LineId);
    }
}

// A vertical bar is mirrored within its range: with 0 to 100, position 30 means value 70.
// SetTrackBarValue applies the same mirroring, which is its own inverse, so 70 goes back to
// position 30.
int TAdvancedControlMixer::TrackBarValue(const TMixerTrackBar& bar) {
    return bar.Vertical() ? bar.Max() + bar.Min() - bar.Position() : bar.Position();
}

void TAdvancedControlMixer::SetTrackBarValue(TMixerTrackBar& bar, int value) {
    bar.SetPosition(bar.Vertical() ? bar.Max() + bar.Min() - value : value);
}

void TAdvancedControlMixer::UpdateHint(TMixerTrackBar& bar) {
    const int range = bar.Max() - bar.Min();
    // Integer division rounds down, so 32767 in a range of 0 to 65535 shows as 49 %. An empty
    // range shows 0 % instead of dividing by zero.
    const int percent = range > 0 ? (TrackBarValue(bar) - bar.Min()) * 100 / range : 0;
    bar.SetHint(std::to_string(percent) + " %");
}

void TAdvancedControlMixer::SetChecked(TMixerCheckBox* box, bool checked) {
    if (box != nullptr && box->Checked() != checked) {
        box->SetChecked(checked);
    }
}

void TAdvancedControlMixer::ConnectTrackBar(TMixerTrackBar* bar, int minBound, int maxBound,
                                            int volumeIndex) {
    if (bar == nullptr) {
        return;
    }
    // Ticks stay manual until the range and the tick frequency are both set, so automatic ticks
    // are asked for only at a tenth of the range. For 0 to 65535 the page and tick steps are 6553
    // and the line step is 655.
    bar->SetTickStyle(TTickStyle::tsManual);
    bar->SetRange(ControlBound(minBound), ControlBound(maxBound));
    const int range = bar->Max() - bar->Min();
    bar->SetPageSize(range / 10);
    bar->SetTickFrequency(range / 10);
    bar->SetLineSize(range / 100);
    bar->SetTickStyle(TTickStyle::tsAuto);
    ShowVolume(bar, volumeIndex);
    // Hooked after the first value is shown. On a repeated connect the earlier handler is still in
    // place, and there updating_ keeps it quiet.
    bar->OnChange = [this, bar] { ControlEdited(bar); };
}

void TAdvancedControlMixer::ConnectControls() {
    if (!IsOpen()) {
        return;
    }
    // The former value is restored at the end instead of false, so a call made during another
    // update does not lift that update's guard early.
    const bool outer = updating_;
    updating_ = true;
    ConnectTrackBar(MasterVolume, 2, 3, CTRL_MASTER_VOLUME);
    ConnectTrackBar(WaveVolume, 4, 5, CTRL_WAVEOUT_VOLUME);
    ConnectTrackBar(MicrophoneVolume, 0, 1, CTRL_MIC_VOLUME);
    for (TMixerCheckBox* box : {MasterMute, WaveMute, SpeakerOff, MicrophoneMute}) {
        if (box != nullptr) {
            box->OnClick = [this, box] { ControlEdited(box); };
        }
    }
    for (TMixerToggleButton* button : {SpeakerButton, MicrophoneButton}) {
        if (button != nullptr) {
            button->OnClick = [this, button] { ControlEdited(button); };
        }
    }
    if (WaveOutPeak != nullptr) {
        WaveOutPeak->SetRange(ControlBound(8), ControlBound(9));
    }
    if (WaveInPeak != nullptr) {
        WaveInPeak->SetRange(ControlBound(6), ControlBound(7));
    }
    ShowSpeakerState();
    ShowMicrophoneState();
    for (TMixerTrackBar* bar : {MasterVolume, WaveVolume, MicrophoneVolume}) {
        if (bar != nullptr) {
            bar->Show();
        }
    }
    for (TMixerCheckBox* box : {MasterMute, WaveMute, SpeakerOff, MicrophoneMute}) {
        if (box != nullptr) {
            box->Show();
        }
    }
    for (TMixerProgressBar* bar : {WaveOutPeak, WaveInPeak}) {
        if (bar != nullptr) {
            bar->Show();
        }
    }
    for (TMixerToggleButton* button : {SpeakerButton, MicrophoneButton}) {
        if (button != nullptr) {
            button->Show();
        }
    }
    updating_ = outer;
}

void TAdvancedControlMixer::VolumeEdited(TMixerTrackBar& bar, int volumeIndex) {
    SetVolume(volumeIndex, TrackBarValue(bar));
    UpdateHint(bar);
}

void TAdvancedControlMixer::ControlEdited(const void* Sender) {
    // The null check matters because unset widgets are null too: a null Sender would equal an
    // unbound MasterVolume and then be dereferenced. A sender that matches no bound widget changes
    // nothing.
    if (updating_ || Sender == nullptr) {
        return;
    }
    if (Sender == MasterVolume) {
        VolumeEdited(*MasterVolume, CTRL_MASTER_VOLUME);
    } else if (Sender == WaveVolume) {
        VolumeEdited(*WaveVolume, CTRL_WAVEOUT_VOLUME);
    } else if (Sender == MicrophoneVolume) {
        VolumeEdited(*MicrophoneVolume, CTRL_MIC_VOLUME);
    } else if (Sender == MasterMute) {
        SetControlValue(CTRL_MASTER_MUTE, MasterMute->Checked());
    } else if (Sender == WaveMute) {
        SetControlValue(CTRL_WAVEOUT_MUTE, WaveMute->Checked());
    } else if (Sender == MicrophoneMute) {
        SetControlValue(CTRL_WAVEIN_MUTE, MicrophoneMute->Checked());
    } else if (Sender == SpeakerOff) {
        // This box is shown ticked when either mute is on, so unticking it has to clear both. If
        // only the master is muted, unticking writes false to both mutes; ticking mutes the wave
        // output alone and clears the master mute.
        SetControlValue(CTRL_WAVEOUT_MUTE, SpeakerOff->Checked());
        SetControlValue(CTRL_MASTER_MUTE, false);
    } else if (Sender == SpeakerButton && SpeakerOff != nullptr) {
        // The button writes nothing to the mixer itself. It flips the check box, whose own OnClick
        // brings the change back here as Sender; without a bound box the button has no effect.
        SpeakerOff->SetChecked(!SpeakerOff->Checked());
    } else if (Sender == MicrophoneButton && MicrophoneMute != nullptr) {
        MicrophoneMute->SetChecked(!MicrophoneMute->Checked());
    }
}

void TAdvancedControlMixer::ShowVolume(TMixerTrackBar* bar, int volumeIndex) {
    if (bar == nullptr) {
        return;
    }
    SetTrackBarValue(*bar, GetVolume(volumeIndex));
    UpdateHint(*bar);
}

void TAdvancedControlMixer::FollowVolume(int fromIndex, int toIndex) {
    if (!ControlAvailable(fromIndex) || !ControlAvailable(toIndex)) {
        return;
    }
    // Equal ranges (as usual) give the same value; other ranges the same share of them.
    const MixerControl& from = Control(fromIndex);
    const MixerControl& to = Control(toIndex);
    const std::int64_t fromRange = std::int64_t{from.maximum} - from.minimum;
    const std::int64_t toRange = std::int64_t{to.maximum} - to.minimum;
    std::int64_t value = GetVolume(fromIndex);
    if (fromRange != toRange && fromRange > 0) {
        // Scales by the position within the range: 50 in 0 to 200 becomes 25 in 0 to 100. The
        // 64-bit values keep the range subtraction from overflowing.
        value = to.minimum + (value - from.minimum) * toRange / fromRange;
    }
    // Writing only a differing value ends the echo when master and wave follow each other, as
    // updating_ does not hold back this path. With ranges 0 to 200 and 0 to 100, 51 gives 25,
    // which gives 50 back, which gives 25 again, and no further write follows.
    if (GetVolume(toIndex) != value) {
        SetVolume(toIndex, static_cast<std::int32_t>(value));
    }
}

void TAdvancedControlMixer::ShowSpeakerState() {
    const bool masterMuted = GetControlValue(CTRL_MASTER_MUTE);
    const bool waveMuted = GetControlValue(CTRL_WAVEOUT_MUTE);
    SetChecked(MasterMute, masterMuted);
    SetChecked(WaveMute, waveMuted);
    SetChecked(SpeakerOff, masterMuted || waveMuted);
    if (SpeakerButton != nullptr) {
        // The glyph follows the check box when one is bound, since the button toggles that box;
        // otherwise it follows the two mutes directly.
        const bool off = SpeakerOff != nullptr ? SpeakerOff->Checked() : masterMuted || waveMuted;
        SpeakerButton->SetGlyph(off ? kSpeakerOffGlyph : kSpeakerOnGlyph);
    }
}

void TAdvancedControlMixer::ShowMicrophoneState() {
    const bool muted = GetControlValue(CTRL_WAVEIN_MUTE);
    SetChecked(MicrophoneMute, muted);
    if (MicrophoneButton != nullptr) {
        MicrophoneButton->SetGlyph(muted ? kMicrophoneOffGlyph : kMicrophoneOnGlyph);
    }
}

void TAdvancedControlMixer::ControlChanged(int Index) {
    TAdvancedMixer::ControlChanged(Index);
    const bool outer = updating_;
    updating_ = true;
    switch (Index) {
        case CTRL_MASTER_VOLUME:
            ShowVolume(MasterVolume, CTRL_MASTER_VOLUME);
            if (AlignMasterAndWave) {
                FollowVolume(CTRL_MASTER_VOLUME, CTRL_WAVEOUT_VOLUME);
            }
            break;
        case CTRL_WAVEOUT_VOLUME:
            ShowVolume(WaveVolume, CTRL_WAVEOUT_VOLUME);
            if (AlignMasterAndWave) {
                FollowVolume(CTRL_WAVEOUT_VOLUME, CTRL_MASTER_VOLUME);
            }
            break;
        case CTRL_MASTER_MUTE:
        case CTRL_WAVEOUT_MUTE:
            ShowSpeakerState();
            break;
        case CTRL_MIC_VOLUME:
            ShowVolume(MicrophoneVolume, CTRL_MIC_VOLUME);
            break;
        case CTRL_WAVEIN_MUTE:
            ShowMicrophoneState();
            break;
        case CTRL_WAVEOUT_PEAK:
            if (WaveOutPeak != nullptr) {
                WaveOutPeak->SetPosition(GetPeak(CTRL_WAVEOUT_PEAK));
            }
            break;
        case CTRL_WAVEIN_PEAK:
            if (WaveInPeak != nullptr) {
                WaveInPeak->SetPosition(GetPeak(CTRL_WAVEIN_PEAK));
            }
            break;
        default:
            break;
    }
    // Fires for every index, also those without a widget here, and after the widgets show the new
    // state. updating_ is still set, so widget changes made by the handler are not passed on to
    // the mixer by ControlEdited.
    if (OnMixerControlChange) {
        OnMixerControlChange(Index);
    }
    updating_ = outer;
}

}  // namespace korvane
