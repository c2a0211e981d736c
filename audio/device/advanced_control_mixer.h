#pragma once
// TAdvancedControlMixer: binds the mixer's controls to the track bars, check boxes,
// progress bars and buttons of a form, both ways: user changes go to the mixer, mixer
// changes (from anyone) update the widgets.

#include <functional>

#include "audio/device/advanced_mixer.h"
#include "audio/device/mixer_widgets.h"

namespace korvane {

using TOnMixerControlChange = std::function<void(int MixerControlIndex)>;
using TOnMixerLineChange = std::function<void(std::intptr_t hMixer, std::uint32_t dwLineId)>;

class TAdvancedControlMixer : public TAdvancedMixer {
  public:
    using TAdvancedMixer::TAdvancedMixer;
    ~TAdvancedControlMixer() override;

    // Inherited, then ConnectControls when it succeeded.
    int Open(int DeviceId, const WaveFormatEx& Format, int BufferSize, int BufferCount) override;
    // Fires OnMixerLineChange.
    void LineChanged(std::intptr_t hMixer, std::uint32_t LineId) override;
    // Updates the bound widgets from the mixer, then fires OnMixerControlChange.
    void ControlChanged(int Index) override;

    // Sets each bound track bar to its control's range and position and hooks the widgets'
    // change events (when open).
    void ConnectControls();
    // A bound widget was changed by the user (ignored while the widgets are being updated).
    void ControlEdited(const void* Sender);

    // The widgets a form binds (not owned; each may stay unset). A bound widget outlives the
    // mixer or is unset before it goes; the mixer unhooks its events when it is destroyed.
    TMixerTrackBar* MasterVolume = nullptr;
    TMixerTrackBar* WaveVolume = nullptr;
    TMixerTrackBar* MicrophoneVolume = nullptr;
    TMixerCheckBox* MasterMute = nullptr;
    TMixerCheckBox* WaveMute = nullptr;
    TMixerCheckBox* SpeakerOff = nullptr;
    TMixerCheckBox* MicrophoneMute = nullptr;
    TMixerProgressBar* WaveOutPeak = nullptr;
    TMixerProgressBar* WaveInPeak = nullptr;
    TMixerToggleButton* SpeakerButton = nullptr;
    TMixerToggleButton* MicrophoneButton = nullptr;

    bool AlignMasterAndWave = false;
    TOnMixerControlChange OnMixerControlChange;
    TOnMixerLineChange OnMixerLineChange;

  private:
    void ConnectTrackBar(TMixerTrackBar* bar, int minBound, int maxBound, int volumeIndex);
    // A track bar's value: its position, mirrored for a vertical bar.
    static int TrackBarValue(const TMixerTrackBar& bar);
    static void SetTrackBarValue(TMixerTrackBar& bar, int value);
    static void UpdateHint(TMixerTrackBar& bar);
    void VolumeEdited(TMixerTrackBar& bar, int volumeIndex);
    void ShowVolume(TMixerTrackBar* bar, int volumeIndex);
    void FollowVolume(int fromIndex, int toIndex);
    void ShowSpeakerState();
    void ShowMicrophoneState();
    static void SetChecked(TMixerCheckBox* box, bool checked);

    bool updating_ = false;
};

}  // namespace korvane
