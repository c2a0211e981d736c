#pragma once
// The player and recorder of a full-duplex device pair (TAdvancedWave), and the control
// mixer used beside it: device errors go on to their own error event, and the recorder hands
// recorded data to its owner.

#include "audio/device/advanced_control_mixer.h"
#include "audio/device/advanced_player.h"
#include "audio/device/advanced_recorder.h"

namespace korvane {

// Where the recorder of a device pair hands its recorded data: its owner, when the owner is
// one (TAdvancedWave is).
class TRecordedDataSink {
  public:
    virtual void DataRecorded(const std::uint8_t* Buffer, int Size) = 0;

  protected:
    ~TRecordedDataSink() = default;
};

class TAdvancedWavePlayer : public TAdvancedPlayer {
  public:
    using TAdvancedPlayer::TAdvancedPlayer;
    ~TAdvancedWavePlayer() override;

    // Inherited, then DoError(Sender, Code).
    void DeviceError(TComponent* Sender, std::int32_t Code) override;
};

class TAdvancedWaveRecorder : public TAdvancedRecorder {
  public:
    using TAdvancedRecorder::TAdvancedRecorder;
    ~TAdvancedWaveRecorder() override;

    // Inherited, then DoError(Sender, Code).
    void DeviceError(TComponent* Sender, std::int32_t Code) override;
    // The owner's DataRecorded, when the owner is a TRecordedDataSink (a TAdvancedWave).
    void DataRecorded(const std::uint8_t* Buffer, int Size) override;
};

class TAdvancedWaveMixer : public TAdvancedControlMixer {
  public:
    using TAdvancedControlMixer::TAdvancedControlMixer;
    ~TAdvancedWaveMixer() override;

    // Inherited, then DoError(Sender, Code).
    void DeviceError(TComponent* Sender, std::int32_t Code) override;
};

}  // namespace korvane
