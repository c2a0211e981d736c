#pragma once
// An open virtual device: a service thread that hands buffers back as the virtual clock
// passes their length, writing played buffers to a sink and filling recorded ones from a
// source.

#include <condition_variable>
#include <deque>
#include <memory>

#include "platform/sound/queued_wave_stream.h"
#include "platform/sound/virtual/sample_io.h"
#include "platform/sound/virtual/virtual_clock.h"

namespace korvane::platform::sound {

class VirtualWaveStream final : public QueuedWaveStream, private VirtualClock::Follower {
  public:
    // Exactly one of sink (playback) and source (capture) is used. Null when no thread could
    // be started for the stream.
    static std::unique_ptr<VirtualWaveStream> open(WaveDirection direction,
                                                   const WaveFormat& format, WaveCallback callback,
                                                   std::shared_ptr<VirtualClock> clock,
                                                   std::shared_ptr<SampleSink> sink,
                                                   std::shared_ptr<SampleSource> source);
    ~VirtualWaveStream() override;

  private:
    VirtualWaveStream(WaveDirection direction, const WaveFormat& format, WaveCallback callback,
                      std::shared_ptr<VirtualClock> clock, std::shared_ptr<SampleSink> sink,
                      std::shared_ptr<SampleSource> source);

    void serve() override;
    void wakeService() override { wake_.notify_all(); }
    void queuedLocked(WaveHeader& header) override;
    void catchUp(uint64_t nowUs) override;

    // Carries out command_; false after Close.
    bool carryOutCommand(std::unique_lock<std::mutex>& lock);
    // Hands back the buffer being filled (with what the clock has passed of it) and every
    // other queued buffer (reset), or only that one (stop).
    void returnBuffers(std::unique_lock<std::mutex>& lock, bool all);
    uint32_t bytesElapsedInFront() const;
    void transfer(WaveHeader& header, uint32_t bytes);
    bool isDue(uint64_t dueUs, uint64_t nowUs) const;
    void waitUntilDue(std::unique_lock<std::mutex>& lock, uint64_t dueUs, uint64_t nowUs);
    // Reports the stream caught up to nowUs, the clock reading its last decision used.
    void waitForWork(std::unique_lock<std::mutex>& lock, uint64_t nowUs);

    const std::shared_ptr<VirtualClock> clock_;
    const std::shared_ptr<SampleSink> sink_;
    const std::shared_ptr<SampleSource> source_;
    std::condition_variable wake_;
    std::condition_variable caughtUp_;
    std::deque<uint64_t> queuedAtUs_;  // alongside queue_
    bool recording_ = false;
    bool frontScheduled_ = false;
    uint64_t frontStartUs_ = 0;
    uint64_t frontDueUs_ = 0;
    uint64_t positionUs_ = 0;  // where the device stands in its stream of buffers
    uint64_t caughtUpToUs_ = 0;
    bool finished_ = false;
};

}  // namespace korvane::platform::sound
