#pragma once
// TAdvancedRecorder: wave in: keeps all its buffers at the device and hands each filled one to
// OnDataRecorded.

#include <functional>
#include <memory>

#include "audio/device/advanced_audio.h"

namespace korvane {

// (lpBuffer, nNumberOfBytesToRead)
using TOnDataRecordedEvent =
    std::function<void(const std::uint8_t* lpBuffer, int nNumberOfBytesToRead)>;

class TAdvancedRecorder : public TAdvancedAudio {
  public:
    explicit TAdvancedRecorder(TComponent* owner = nullptr, Clock& clock = steadyClock());
    ~TAdvancedRecorder() override;

    // Fires OnDataRecorded when assigned.
    void DataRecorded(const std::uint8_t* Buffer, int Size) override;
    int DeviceStart() override;
    int DeviceStop() override;
    int DeviceKind() const override { return kDeviceKindWaveIn; }

    TOnDataRecordedEvent OnDataRecorded;
};

}  // namespace korvane
