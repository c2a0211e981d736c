/*
 * Runs a player and a recorder as one pair: settings and format are fixed while either is open,
 * Open starts them in the configured order, and recorded data can be echoed to the player before
 * the handler gets it. Errors of both devices are forwarded to this component's DoError.
 */
#include "audio/device/advanced_wave.h"

namespace korvane {

namespace {

// TestDevices opens each device with PCM 11025 Hz 16-bit mono and 6 buffers of 2000 bytes.
constexpr int kTestFormat = 3;
constexpr int kTestBufferSize = 2000;
constexpr int kTestBufferCount = 6;

}  // namespace

TAdvancedWave::TAdvancedWave(TComponent* owner, Clock& clock) : TComponentEx(owner) {
    player_ = &CreateOwned<TAdvancedWavePlayer>(clock);
    recorder_ = &CreateOwned<TAdvancedWaveRecorder>(clock);
    const auto forward = [this](TComponent* sender, std::int32_t code) { DoError(sender, code); };
    player_->OnError = forward;
    recorder_->OnError = forward;
    player_->PrimeWithSilence = false;
    recorder_->PrimeWithSilence = false;
}

TAdvancedWave::~TAdvancedWave() {
    Destroying();
    // Close uses both devices, so it precedes their destruction; they are destroyed here while the
    // members their error handlers reach through this object still exist.
    Close();
    DestroyComponents();
}

void TAdvancedWave::DataRecorded(const std::uint8_t* Buffer, int Size) {
    if (Echo) {
        int done = 0;
        // The echo makes one attempt: done is not examined, so bytes the player does not take are
        // not offered again.
        Play(Buffer, Size, done);
    }
    if (OnDataRecorded) {
        OnDataRecorded(Buffer, Size);
    }
}

bool TAdvancedWave::OpenDevice(TAdvancedAudio& device, const TWaveDeviceParams& params) {
    return device.Open(params.DeviceId, format_, params.BufferSize, params.BufferCount) == 0;
}

bool TAdvancedWave::Open() {
    if (Active()) {
        return true;
    }
    const bool recorderFirst = settings_.IsRecorderFirst();
    // The cast gives both branches the common base type; two different derived types would not
    // combine.
    TAdvancedAudio& first = recorderFirst ? static_cast<TAdvancedAudio&>(*recorder_) : *player_;
    TAdvancedAudio& second = recorderFirst ? static_cast<TAdvancedAudio&>(*player_) : *recorder_;
    const TWaveDeviceParams& firstParams = recorderFirst ? settings_.Recorder : settings_.Player;
    const TWaveDeviceParams& secondParams = recorderFirst ? settings_.Player : settings_.Recorder;
    if (!OpenDevice(first, firstParams)) {
        return false;
    }
    if (settings_.IsFirstDeviceOnly()) {
        return true;
    }
    if (!OpenDevice(second, secondParams)) {
        // Left open, the first device would make Active true, and the next Open would report
        // success with half a pair.
        first.Close();
        return false;
    }
    return true;
}

void TAdvancedWave::Close() {
    recorder_->Close();
    player_->Close();
}

void TAdvancedWave::Play(const std::uint8_t* Buffer, int Count, int& Done) {
    player_->WriteData(Buffer, Count, Done);
}

void TAdvancedWave::ResetBuffers() {
    player_->ResetBuffers();
    recorder_->ResetBuffers();
}

void TAdvancedWave::SetFormat(const WaveFormatEx& Format) {
    if (Active()) {
        return;
    }
    format_ = Format;
    format_.cbSize = 0;
}

void TAdvancedWave::SetDeviceSettings(const TWaveDeviceSettings& Settings) {
    if (!Active()) {
        settings_ = Settings;
    }
}

int TAdvancedWave::TestDevices() {
    if (Active() || !player_->DevicesAvailable() || !recorder_->DevicesAvailable()) {
        return kDuplexNotReady;
    }
    const WaveFormatEx& format = WaveFormats[kTestFormat];
    int result = kDuplexNotReady;
    if (player_->Open(settings_.Player.DeviceId, format, kTestBufferSize, kTestBufferCount) == 0) {
        result = kDuplexHalf;
        // The player is still open at this point, which is what makes this a full-duplex test; if
        // the recorder fails, the result stays 1.
        if (recorder_->Open(settings_.Recorder.DeviceId, format, kTestBufferSize,
                            kTestBufferCount) == 0) {
            result = kDuplexFull;
            recorder_->Close();
        }
    }
    player_->Close();
    return result;
}

void TAdvancedWave::SetBackend(std::shared_ptr<platform::sound::WaveBackend> backend) {
    // The player gets a copy first, because the move empties the pointer.
    player_->SetBackend(backend);
    recorder_->SetBackend(std::move(backend));
}

}  // namespace korvane
