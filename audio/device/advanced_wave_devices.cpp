/*
 * Ends each device from its own destructor and sends every device error first through the base
 * class handler, then to DoError.
 */
#include "audio/device/advanced_wave_devices.h"

namespace korvane {

TAdvancedWavePlayer::~TAdvancedWavePlayer() {
    // Closing here, while the object is still a TAdvancedWavePlayer, lets virtual calls made by
    // Close reach this class's DeviceError.
    Destroying();
    Close();
}

void TAdvancedWavePlayer::DeviceError(TComponent* Sender, std::int32_t Code) {
    TAdvancedPlayer::DeviceError(Sender, Code);
    DoError(Sender, Code);
}

TAdvancedWaveRecorder::~TAdvancedWaveRecorder() {
    Destroying();
    Close();
}

void TAdvancedWaveRecorder::DeviceError(TComponent* Sender, std::int32_t Code) {
    TAdvancedRecorder::DeviceError(Sender, Code);
    DoError(Sender, Code);
}

void TAdvancedWaveRecorder::DataRecorded(const std::uint8_t* Buffer, int Size) {
    // With no owner, or an owner of another type, the cast gives null and the data is dropped.
    if (auto* wave = dynamic_cast<TRecordedDataSink*>(Owner())) {
        wave->DataRecorded(Buffer, Size);
    }
}

TAdvancedWaveMixer::~TAdvancedWaveMixer() {
    Destroying();
    Close();
}

void TAdvancedWaveMixer::DeviceError(TComponent* Sender, std::int32_t Code) {
    TAdvancedControlMixer::DeviceError(Sender, Code);
    DoError(Sender, Code);
}

}  // namespace korvane
