#pragma once
// TAdvancedWave: one player and one recorder as a full-duplex device pair with one wave
// format and one settings record. The sound handler uses it to connect the sound card to a
// B channel.

#include <memory>

#include "audio/device/advanced_wave_devices.h"
#include "audio/device/wave_device_settings.h"
#include "audio/wave_format.h"
#include "foundation/component.h"

namespace korvane {

// Results of TestDevices.
inline constexpr int kDuplexNotReady = 0;
inline constexpr int kDuplexHalf = 1;
inline constexpr int kDuplexFull = 2;

class TAdvancedWave : public TComponentEx, public TRecordedDataSink {
  public:
    explicit TAdvancedWave(TComponent* owner = nullptr, Clock& clock = steadyClock());
    ~TAdvancedWave() override;

    // Plays the data too when Echo is set, then fires OnDataRecorded.
    void DataRecorded(const std::uint8_t* Buffer, int Size) override;

    // Opens the first device of the settings' order, then (unless only the first is wanted)
    // the second; when the second fails the first is closed again. True at once when active.
    bool Open();
    // The recorder, then the player.
    void Close();
    bool Active() const { return player_->IsOpen() || recorder_->IsOpen(); }
    // The player's WriteData.
    void Play(const std::uint8_t* Buffer, int Count, int& Done);
    // The player's, then the recorder's.
    void ResetBuffers();
    // Both ignored while active. The format is kept as an 18-byte record (no extra bytes).
    void SetFormat(const WaveFormatEx& Format);
    void SetDeviceSettings(const TWaveDeviceSettings& Settings);
    const WaveFormatEx& Format() const { return format_; }
    const TWaveDeviceSettings& Settings() const { return settings_; }
    // Full-duplex test of the inactive pair with the settings' device numbers: 0 no working
    // player, 1 player only, 2 player and recorder. Both are closed afterwards.
    int TestDevices();

    // The sound system of both devices instead of the process's default.
    void SetBackend(std::shared_ptr<platform::sound::WaveBackend> backend);

    TAdvancedWavePlayer& Player() { return *player_; }
    TAdvancedWaveRecorder& Recorder() { return *recorder_; }

    bool Echo = false;
    TOnDataRecordedEvent OnDataRecorded;

  private:
    // Opens a device with its parameters; true on success.
    bool OpenDevice(TAdvancedAudio& device, const TWaveDeviceParams& params);

    WaveFormatEx format_;
    TAdvancedWavePlayer* player_;
    TAdvancedWaveRecorder* recorder_;
    TWaveDeviceSettings settings_;
};

}  // namespace korvane
