#pragma once
// TAdvancedAudio: the common base of one sound device of one kind (wave out, wave in,
// mixer). It owns the open device, a ring of up to 150 buffers, a notification target and
// the error reporting.
//
// Device threads never touch the buffers: a finished buffer only makes the device's
// callback post a message to the component's notification target, and all buffer work
// (ProcessDoneBuffers, DataRecorded, KeepPrimed) runs on the thread whose message loop the
// component was created on.

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/device/audio_device_caps.h"
#include "audio/wave_format.h"
#include "foundation/component.h"
#include "foundation/string_table.h"
#include "platform/base/clock.h"
#include "platform/msg/message_loop.h"
#include "platform/sound/wave_device.h"

namespace korvane {

// Results of Open beside the device's own.
inline constexpr int kAudioAlreadyOpen = 10001;
inline constexpr int kAudioRefused = 10003;
inline constexpr int kAudioNoDevice = 10004;

// Device kinds.
inline constexpr int kDeviceKindWaveOut = 0;
inline constexpr int kDeviceKindWaveIn = 1;
inline constexpr int kDeviceKindMixer = 2;
inline constexpr int kDeviceKindAuxiliary = 3;

// "WaveOut", "WaveIn", "Mixer", "Auxiliary", or "" for another kind.
std::string KindName(int kind);
// The device of `kind` and its error `code` for the user, in the language of `language`:
// "Das Wiedergabegerät meldet: Das Gerät wird schon von einem anderen Programm benutzt".
std::string DeviceErrorUserText(const ResModule& language, int kind, int code);

// Messages of the notification target.
inline constexpr std::uint32_t kAdvAudioMessage = 0x3400;
inline constexpr std::uint32_t MM_WOM_DONE = 0x3BD;
inline constexpr std::uint32_t MM_WIM_DATA = 0x3C0;

// Buffer limits and the length of primed silence.
inline constexpr int kMinBufferSize = 10;
inline constexpr int kMaxBufferSize = 200000;
inline constexpr int kMaxBufferCount = 150;
inline constexpr int kPrimeBytes = 2000;

// What a buffer holds.
inline constexpr std::uint8_t kBufferIdle = 0;
inline constexpr std::uint8_t kBufferSilence = 1;
inline constexpr std::uint8_t kBufferData = 2;

class TAdvancedAudio;
class WaveDeviceCalls;

// Travels with each buffer; the header's user word points at it.
struct TBufferTag {
    std::uint8_t Kind = kBufferIdle;
    std::uint32_t QueuedAt = 0;  // tick count when queued
    std::uint32_t Reserved = 0;
    TAdvancedAudio* Owner = nullptr;
    std::uint64_t Sequence = 0;  // the device hands buffers back in this order
};

class TAdvancedAudio : public TComponentEx {
  public:
    // Needs a message loop on the calling thread (platform/msg); the notification target
    // lives on it. `clock` bounds how long Close waits for buffers to come back.
    explicit TAdvancedAudio(TComponent* owner = nullptr, Clock& clock = steadyClock());
    ~TAdvancedAudio() override;

    // --- Operations in slot order.
    virtual void DeviceError(TComponent* Sender, std::int32_t Code);
    virtual void DataRecorded(const std::uint8_t* Buffer, int Size);
    virtual bool DoBeforeOpen();
    virtual void DoAfterClose();
    // Stores LastResult; a non-zero code calls DeviceError(this, Code). Returns Code.
    virtual int SetResult(int Code);
    // The device calls. Their bodies here serve both wave kinds: they call the wave device of
    // the component's DeviceKind (platform/sound) and pass its result through SetResult
    // (GetNumDevs excepted). The mixer kind overrides them.
    // Wave kinds open with Format; the mixer kind takes Param1 and Param2 (the BufferSize and
    // BufferCount given to Open). The device sets Handle_.
    virtual int DeviceOpen(int DeviceId, const WaveFormatEx& Format, int Param1, int Param2);
    virtual int DeviceClose();
    virtual int PrepareHeader(platform::sound::WaveHeader& Header);
    virtual int UnprepareHeader(platform::sound::WaveHeader& Header);
    virtual int DeviceReset();
    virtual int AddBuffer(platform::sound::WaveHeader& Header);
    virtual int DeviceStart() = 0;
    virtual int DeviceStop() = 0;
    virtual int GetNumDevs();
    virtual std::string GetErrorText(int Code);
    virtual int DeviceKind() const = 0;
    virtual int GetDevCaps(int DeviceId, TAudioDeviceCaps& Caps);
    // Wave kinds: -1 (the default device), true.
    virtual bool GetDefaultDevice(int& DeviceId);
    virtual void SetupBuffers(int Size, int Count);
    virtual int Open(int DeviceId, const WaveFormatEx& Format, int BufferSize, int BufferCount);
    virtual int Close();

    // --- Interface.
    // Wave kinds: the sound system to use instead of the process's default; before Open.
    void SetBackend(std::shared_ptr<platform::sound::WaveBackend> backend);
    bool DevicesAvailable();
    int DeviceCount() { return GetNumDevs(); }
    // Whether device -1 (the default device) can be used.
    bool HasDefaultDevice();
    std::string ErrorText(int Code);
    // The product name of a device (-1: the default device); false when its capabilities
    // cannot be read.
    bool GetDeviceName(int DeviceId, std::string& Name);
    // Wave kinds: sets the buffers up again with the current size and count (drops what is
    // queued).
    void ResetBuffers();
    int BuffersPending() const;
    int BytesPending() const;
    bool IsOpen() const { return Handle_ != 0; }

    std::uintptr_t Handle() const { return Handle_; }
    int DeviceId() const { return deviceId_; }
    int LastResult() const { return lastResult_; }
    int BufferSize() const { return bufferSize_; }
    int BufferCount() const { return bufferCount_; }
    bool Closing() const { return closing_; }
    const WaveFormatEx& Format() const { return *format_; }

    // After every batch of finished buffers the player tops its queue up with silence.
    bool PrimeWithSilence = true;
    // How long closing waits for the device to hand its buffers back.
    Millis CloseTimeoutMs = 2000;

  protected:
    // The message loop of the thread that created the component, or nullptr.
    platform::MessageLoop* Loop() const { return loop_; }
    // The callback to give a device: it posts kAdvAudioMessage to the notification target.
    platform::sound::WaveCallback DeviceCallback();
    // Wave kinds: start and stop recording.
    int StartRecording();
    int StopRecording();
    // The buffer headers in number order (1..BufferCount in the classic numbering).
    platform::sound::WaveHeader& Header(int index);

    int QueueBuffer(platform::sound::WaveHeader& Header);
    void QueueAllBuffers();
    // The first (lowest) or last (highest) buffer whose header flags are 0, or -1.
    int FindFreeBuffer(bool highest) const;
    // Player: keeps about kPrimeBytes queued by adding silence.
    void KeepPrimed();
    void ProcessDoneBuffers();
    // Copies data into a free buffer and queues it; the bytes taken (0: none free, closed).
    int WriteBuffer(const std::uint8_t* Buffer, int Count);

    std::uintptr_t Handle_ = 0;

  private:
    struct AudioBuffer;

    // The wave device of this component's kind, made at first use.
    WaveDeviceCalls& WaveCalls();

    void AllocBuffers(int Size, int Count);
    void FreeBuffers();
    void CreateNotificationWindow();
    void DestroyNotificationWindow();
    platform::LResult AdvAudioWndProc(const platform::Message& message);
    std::uint8_t SilenceByte() const;
    // Lowers a length to whole frames of the open format.
    int WholeFrames(int bytes) const;

    Clock& clock_;
    platform::MessageLoop* loop_;
    std::unique_ptr<WaveFormatEx> format_;
    int bufferSize_ = 0;
    int bufferCount_ = 0;
    int deviceId_ = -1;
    bool closing_ = false;
    bool closeUnderWay_ = false;
    int lastResult_ = 0;
    // Whether the failure `Code` was said already since the device last carried sound;
    // marks it said.
    bool failureSaid(int Code);
    // The failures said since the device last carried sound (by code).
    std::bitset<64> saidFailures_;
    std::unique_ptr<platform::MessageTarget> window_;
    std::shared_ptr<platform::sound::WaveBackend> backend_;
    std::unique_ptr<WaveDeviceCalls> waveCalls_;
    std::vector<std::unique_ptr<AudioBuffer>> buffers_;
    // Buffers the device did not hand back in time: kept until the device is closed.
    std::vector<std::unique_ptr<AudioBuffer>> unreturned_;
    // Counts buffer sets, so that a handler that closes or resets is noticed.
    std::uint64_t generation_ = 0;
    std::uint64_t queueSequence_ = 0;
};

}  // namespace korvane
