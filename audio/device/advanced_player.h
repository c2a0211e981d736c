#pragma once
// TAdvancedPlayer: wave out: plays what WriteData queues; keeps about 2000 bytes queued, topping up
// with silence.

#include <functional>
#include <memory>

#include "audio/device/advanced_audio.h"

namespace korvane {

class TAdvancedPlayer : public TAdvancedAudio {
  public:
    explicit TAdvancedPlayer(TComponent* owner = nullptr, Clock& clock = steadyClock());
    ~TAdvancedPlayer() override;

    // Nothing to start: primes the queue with silence.
    int DeviceStart() override;
    int DeviceStop() override;
    int DeviceKind() const override { return kDeviceKindWaveOut; }

    // Queues at most one buffer of data: Done is the number of bytes taken (whole frames, at
    // most BufferSize), 0 when closed, closing, or no buffer is free. Callers call again
    // with the rest.
    void WriteData(const std::uint8_t* Buffer, int Count, int& Done);
};

}  // namespace korvane
