#pragma once
// TAdvancedMixer: the mixer kind of TAdvancedAudio with its fixed table of ten controls and
// four lines (MixerItemName), and TMixerCallBackWindow, the target that receives the
// mixer's change notifications and the peak-meter timer on the component's thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/device/advanced_audio.h"
#include "audio/device/mixer_functions.h"
#include "platform/mixer/mixer_device.h"

namespace korvane {

// Entries of the control and line table.
inline constexpr int CTRL_MASTER_VOLUME = 0;
inline constexpr int CTRL_MASTER_MUTE = 1;
inline constexpr int CTRL_WAVEOUT_VOLUME = 2;
inline constexpr int CTRL_WAVEOUT_MUTE = 3;
inline constexpr int CTRL_MIC_VOLUME = 4;
inline constexpr int CTRL_WAVEIN_MIXERLIST = 5;
inline constexpr int CTRL_WAVEIN_MUXLIST = 6;
inline constexpr int CTRL_WAVEIN_MUTE = 7;
inline constexpr int CTRL_WAVEOUT_PEAK = 8;
inline constexpr int CTRL_WAVEIN_PEAK = 9;
inline constexpr int DST_SPEAKER = 10;
inline constexpr int DST_RECORDING = 11;
inline constexpr int SRC_WAVEOUT = 12;
inline constexpr int SRC_MIC = 13;
inline constexpr int kMixerControlCount = 10;
inline constexpr int kMixerLineCount = 4;

// The entry's name ("CTRL_MASTER_VOLUME" ... "SRC_MIC"); empty for any other index.
std::string MixerItemName(int Index);

// Mixer notifications (wParam the mixer handle, lParam the control or line id).
inline constexpr std::uint32_t MM_MIXM_LINE_CHANGE = 0x3D0;
inline constexpr std::uint32_t MM_MIXM_CONTROL_CHANGE = 0x3D1;
// The peak-meter timer: id 1234 every 100 ms.
inline constexpr platform::WParam kMixerPollTimer = 1234;
inline constexpr Millis kMixerPollIntervalMs = 100;

class TAdvancedMixer;

// Receives the mixer's notifications and timer on the mixer's thread and passes them on.
class TMixerCallBackWindow {
  public:
    TMixerCallBackWindow(platform::MessageLoop& loop, TAdvancedMixer& mixer);
    ~TMixerCallBackWindow();  // stops polling

    platform::TargetHandle Handle() const { return target_.handle(); }
    // Kills the timer and, when On, starts it again; returns whether it runs.
    bool SetPolling(bool On);

  private:
    platform::MessageLoop& loop_;
    platform::MessageTarget target_;
    bool polling_ = false;
};

class TAdvancedMixer : public TAdvancedAudio {
  public:
    explicit TAdvancedMixer(TComponent* owner = nullptr, Clock& clock = steadyClock());
    ~TAdvancedMixer() override;

    // --- Operations introduced here, in slot order.
    virtual void LineChanged(std::intptr_t hMixer, std::uint32_t LineId);
    // A change of the recording lists (5, 6) is also reported as a change of 7, and so is a
    // change of the microphone volume (4) where muting goes by that volume.
    virtual void ControlChanged(int Index);
    virtual bool FindControls();
    // Opens the mixer with a hidden help target as its parent window.
    virtual int CreateHelpWindow(int DeviceId);

    // --- Device operations of the mixer kind.
    bool DoBeforeOpen() override { return true; }
    void DoAfterClose() override {}
    // Param1 = UseOwnerWindow, Param2 = ParentWindow; notifications always reach the
    // component's callback target here.
    int DeviceOpen(int DeviceId, const WaveFormatEx& Format, int Param1, int Param2) override;
    int DeviceClose() override;
    int PrepareHeader(platform::sound::WaveHeader& Header) override;
    int UnprepareHeader(platform::sound::WaveHeader& Header) override;
    int DeviceReset() override { return 0; }
    int AddBuffer(platform::sound::WaveHeader& Header) override;
    int DeviceStart() override { return 0; }
    int DeviceStop() override { return 0; }
    int GetNumDevs() override;
    std::string GetErrorText(int Code) override;
    int DeviceKind() const override { return kDeviceKindMixer; }
    int GetDevCaps(int DeviceId, TAudioDeviceCaps& Caps) override;
    // 0, false: a mixer has no default device.
    bool GetDefaultDevice(int& DeviceId) override;

    // --- Interface.
    // The mixers to use instead of the process's default; before Open.
    void SetMixerBackend(std::shared_ptr<platform::mixer::MixerBackend> backend);
    // 0..9: the control was found; 10..13: the line was found.
    bool ControlAvailable(int Index) const;
    // Volumes 0, 2, 4.
    std::int32_t GetVolume(int Index);
    void SetVolume(int Index, std::int32_t Value);
    // 0/1 microphone volume min/max, 2/3 master, 4/5 wave, 6/7 wave-in peak, 8/9 wave-out
    // peak; 0 when closed.
    std::int32_t ControlBound(int Which) const;
    // Peak meters 8 and 9: the meter's absolute value while open and polling, else 0.
    std::int32_t GetPeak(int Index);
    // 1, 3: mute; 5, 6: microphone item of the list deselected (true) or selected; 7:
    // microphone recording off (true) or on, by the list kind found.
    void SetControlValue(int Index, bool Value);
    bool GetControlValue(int Index);
    // The records of the table's entries as found, for the forms (the bug report lists them
    // with MixerItemName): line entries 10..13 and control entries 0..9, names in
    // Windows-1252. Empty for another index and for an entry the mixer does not have.
    std::optional<MixerLine> MixerLineEntry(int Index) const;
    std::optional<MixerControl> MixerControlEntry(int Index) const;
    // The kind of recording list found: 5 mixer list, 6 multiplexer, 0 none.
    int ListKind() const { return listKind_; }
    bool SetPolling(bool On);
    bool Polling() const { return polling_; }

    // The notification dispatch of the callback target.
    void MixerMessage(const platform::Message& Message);

  protected:
    const MixerControl& Control(int Index) const { return controls_[Index].control; }

  private:
    struct FoundControl {
        MixerControl control;
        bool found = false;
    };
    struct FoundLine {
        MixerLine line;
        bool found = false;  // the line's user word
    };

    platform::mixer::MixerBackend& Backend();
    void TakeControl(int Index, const MixerLine& Line, std::uint32_t ControlType);
    // Selects or deselects the microphone item of list 5 or 6.
    void SetMicrophoneItem(int Index, bool Deselect);
    bool MicrophoneItemDeselected(int Index);
    // Microphone muting by its volume, for sound cards without a usable list.
    void MuteMicrophoneByVolume(bool Mute);

    std::shared_ptr<platform::mixer::MixerBackend> backend_;
    std::unique_ptr<platform::mixer::MixerDevice> device_;
    std::array<FoundControl, kMixerControlCount> controls_{};
    std::array<FoundLine, kMixerLineCount> lines_{};
    int listKind_ = 0;
    bool polling_ = false;
    // The microphone volume before it was muted by volume; -1 while not muted that way.
    std::int64_t mutedMicVolume_ = -1;
    std::unique_ptr<platform::MessageTarget> helpWindow_;
    std::unique_ptr<TMixerCallBackWindow> callbackWindow_;
};

}  // namespace korvane
