#pragma once
// The wave-device interface: what the audio layer needs of a sound card for playback and
// recording, in the shape of the classic wave-out and wave-in services. Buffers are owned by
// the caller and lent to an open stream (prepare, add); the stream hands each one back by
// setting its done flag and calling the stream's callback on its own service thread.
//
// Backends live in child folders (alsa/, virtual/) and know this interface; the audio layer
// knows only this interface.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/sound/wave_format.h"

namespace korvane::platform::sound {

// Device results; the numbers are those of the classic multimedia services.
enum WaveResult : int {
    kWaveOk = 0,
    kWaveError = 1,
    kWaveBadDeviceId = 2,
    kWaveNotEnabled = 3,
    kWaveAllocated = 4,
    kWaveInvalidHandle = 5,
    kWaveNoDriver = 6,
    kWaveNoMemory = 7,
    kWaveNotSupported = 8,
    kWaveBadErrorNumber = 9,
    kWaveInvalidFlag = 10,
    kWaveInvalidParameter = 11,
    kWaveBadFormat = 32,
    kWaveStillPlaying = 33,
    kWaveUnprepared = 34,
};

// The text of a device result, for traces and error messages.
std::string waveErrorText(int result);

enum class WaveDirection { Playback, Capture };

// Header flags (the values of the classic buffer header).
constexpr uint32_t kWaveHeaderDone = 0x01;
constexpr uint32_t kWaveHeaderPrepared = 0x02;
constexpr uint32_t kWaveHeaderInQueue = 0x10;

// One buffer lent to a stream. The owner fills data and bufferLength (playback) and must not
// touch the data while kWaveHeaderInQueue is set. The stream sets bytesRecorded (capture)
// before it sets kWaveHeaderDone.
struct WaveHeader {
    uint8_t* data = nullptr;
    uint32_t bufferLength = 0;
    uint32_t bytesRecorded = 0;
    void* user = nullptr;
    std::atomic<uint32_t> flags{0};
    uint32_t loops = 0;
};

// Capabilities of one device, the fields of the classic capability records. productName is
// UTF-8 text as the sound system gives it.
struct WaveDeviceCaps {
    uint16_t manufacturerId = 0;
    uint16_t productId = 0;
    uint32_t driverVersion = 0;
    std::string productName;
    std::string systemName;  // the sound system's own name for it ("default", "hw:0,0")
    uint32_t formats = 0;    // kWaveFormatMask... bits
    uint16_t channels = 0;
    uint32_t support = 0;
};

// The classic format-mask bits: 11025, 22050, 44100 Hz, mono/stereo, 8/16 bits.
constexpr uint32_t kWaveFormatMaskAllClassic = 0x00000FFF;
// The bit of a classic format, or 0 when the format has none.
uint32_t classicFormatBit(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels);

enum class WaveEvent { Opened, Done, Closed };

// Called on the stream's service thread (Done) or on the caller's thread (Opened, Closed).
// It must only hand the news on (post a message); it must never call back into the stream.
using WaveCallback = std::function<void(WaveEvent event, WaveHeader* header)>;

// One open device. Destroying it closes it.
class WaveStream {
  public:
    virtual ~WaveStream() = default;

    virtual int prepare(WaveHeader& header) = 0;
    virtual int unprepare(WaveHeader& header) = 0;
    // Playback: plays the header's bufferLength bytes after those already queued.
    // Capture: fills the header once recording runs.
    virtual int add(WaveHeader& header) = 0;
    // Stops at once and hands back every queued buffer (done flag set, callback made) before
    // it returns; afterwards the stream holds no header.
    virtual int reset() = 0;
    // Capture only (playback returns kWaveOk): start and stop recording. Stopping hands back
    // the buffer being filled with what it holds; the others stay queued.
    virtual int start() = 0;
    virtual int stop() = 0;
    // Resets, stops the service thread and releases the device. Further calls give
    // kWaveInvalidHandle.
    virtual int close() = 0;

    WaveStream() = default;
    WaveStream(const WaveStream&) = delete;
    WaveStream& operator=(const WaveStream&) = delete;
};

// One sound system (ALSA, virtual) with its devices of both directions. Device numbers run
// from 0 to deviceCount - 1; -1 is the default device.
class WaveBackend {
  public:
    virtual ~WaveBackend() = default;

    // "alsa", "virtual".
    virtual std::string name() const = 0;
    virtual int deviceCount(WaveDirection direction) = 0;
    virtual int deviceCaps(WaveDirection direction, int deviceId, WaveDeviceCaps& caps) = 0;
    virtual int open(WaveDirection direction, int deviceId, const WaveFormat& format,
                     WaveCallback callback, std::unique_ptr<WaveStream>& stream) = 0;

    // Whether device -1 can be used.
    bool hasDefaultDevice(WaveDirection direction);
};

}  // namespace korvane::platform::sound
