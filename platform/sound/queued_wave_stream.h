#pragma once
// The part of an open wave stream that every backend shares: the queue of lent buffers,
// the header-flag rules of prepare/unprepare/add, and the hand-shake by which reset, start,
// stop and close are carried out by the stream's service thread and waited for.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/sound/wave_device.h"

namespace korvane::platform::sound {

class QueuedWaveStream : public WaveStream {
  public:
    int prepare(WaveHeader& header) override;
    int unprepare(WaveHeader& header) override;
    int add(WaveHeader& header) override;
    int reset() override { return runCommand(Command::Reset); }
    int start() override { return runCommand(Command::Start); }
    int stop() override { return runCommand(Command::Stop); }
    int close() override;

  protected:
    enum class Command { None, Start, Stop, Reset, Close };

    QueuedWaveStream(WaveDirection direction, const WaveFormat& format, WaveCallback callback);
    // A derived stream calls close() in its own destructor, while serve() can still run.
    ~QueuedWaveStream() override;

    // Starts the service thread; called by the backend once the device is set up. False when
    // no thread could be started: the stream is closed then (every call gives
    // kWaveInvalidHandle, nothing waits for a thread) and the backend fails the open with
    // kWaveNoMemory.
    [[nodiscard]] bool startService();

    // The service thread's body. It carries out command_ (then finishCommand) and returns
    // after it has finished Command::Close.
    virtual void serve() = 0;
    // Wakes the service thread; called with mutex_ held.
    virtual void wakeService() = 0;
    // Tells the backend that header was appended to queue_; called with mutex_ held.
    virtual void queuedLocked(WaveHeader& header) { (void)header; }

    // Service thread: reports the command's result to the waiting caller.
    void finishCommand(int result);
    // Service thread: marks header done and calls the callback with mutex_ released.
    void handBack(std::unique_lock<std::mutex>& lock, WaveHeader& header);
    // Service thread: hands back every queued buffer in order; the first one (the buffer
    // being worked on) keeps frontBytes as its recorded length, the others 0.
    void handBackAll(std::unique_lock<std::mutex>& lock, uint32_t frontBytes);

    const WaveDirection direction_;
    const WaveFormat format_;
    std::mutex mutex_;
    std::deque<WaveHeader*> queue_;
    Command command_ = Command::None;

  private:
    int runCommand(Command command);
    // The service thread: serve(), and when it throws (memory ran out under it), the stream
    // closed and a waiting command failed, never an exception that ends the program.
    void serveToTheEnd() noexcept;

    WaveCallback callback_;
    std::condition_variable commandDone_;
    bool commandFinished_ = false;
    int commandResult_ = kWaveOk;
    bool closed_ = false;
    std::thread service_;
    std::thread::id serviceId_;
};

}  // namespace korvane::platform::sound
