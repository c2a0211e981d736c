#pragma once
// An open ALSA PCM with one service thread. Playback buffers are handed back once the device
// has played them; recording buffers once they are full. Underruns and overruns are
// recovered; a device that fails for good hands every buffer straight back.

#include <deque>
#include <string>

#include "platform/sound/alsa/alsa_pcm.h"
#include "platform/sound/queued_wave_stream.h"

namespace korvane::platform::sound {

class AlsaWaveStream final : public QueuedWaveStream {
  public:
    static int open(const std::string& pcmName, WaveDirection direction, const WaveFormat& format,
                    WaveCallback callback, std::unique_ptr<WaveStream>& stream);
    ~AlsaWaveStream() override;

  private:
    AlsaWaveStream(PcmHandle pcm, int wakeFd, snd_pcm_uframes_t periodFrames,
                   WaveDirection direction, const WaveFormat& format, WaveCallback callback);
    // Frames of the next transfer: what is left of a buffer, at most one period.
    snd_pcm_uframes_t framesToTransfer(const WaveHeader& header) const;

    void serve() override;
    void wakeService() override;

    bool carryOutCommand(std::unique_lock<std::mutex>& lock);
    void playSome(std::unique_lock<std::mutex>& lock);
    void recordSome(std::unique_lock<std::mutex>& lock);
    // Moves the next frames of header to or from the device with mutex_ released: the frames
    // moved, or -1 when it waited or recovered instead.
    snd_pcm_sframes_t transfer(std::unique_lock<std::mutex>& lock, WaveHeader& header);
    // Playback: hands back the buffers the device has played.
    void handBackPlayed(std::unique_lock<std::mutex>& lock);
    // Waits for the wake-up descriptor and, when withDevice, for the PCM; at most timeoutMs
    // (-1: no limit).
    void waitForEvents(std::unique_lock<std::mutex>& lock, bool withDevice, int timeoutMs);
    // After an ALSA error: recover, or give up on the device.
    void recover(std::unique_lock<std::mutex>& lock, int error);
    void dropEverything(std::unique_lock<std::mutex>& lock);

    PcmHandle pcm_;
    const int wakeFd_;
    const snd_pcm_uframes_t periodFrames_;
    size_t written_ = 0;              // queue_ front entries wholly given to the device
    std::deque<uint64_t> endFrames_;  // their end positions in frames written
    uint32_t offset_ = 0;             // bytes of the next entry given to the device so far
    uint64_t framesWritten_ = 0;
    bool recording_ = false;
    bool failed_ = false;
};

}  // namespace korvane::platform::sound
