#pragma once
// TbtBeeper: short tone sequences on the PC speaker without blocking the caller. Tones are
// queued; a worker thread plays them one after the other on a tone output (the PC speaker
// through evdev, or the null output that only logs).
//
// The worker sleeps on a condition variable while the queue is empty (a tone pushed while
// it goes to sleep is never lost), and every tone's wait can be interrupted: destroying the
// beeper ends the tone being played at once and joins the worker.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/component.h"
#include "platform/base/clock.h"
#include "platform/tone/tone_output.h"

namespace korvane {

// One tone: Freq in Hz (1 is a rest), Duration in milliseconds.
class TCmd {
  public:
    std::uint16_t Freq = 0;
    std::uint32_t Duration = 0;

    bool operator==(const TCmd&) const = default;
};

// Owns one critical section.
class TProtected {
  protected:
    TCriticalSection section_;
};

class TSoundThread;

// First-in first-out list of tones, each operation under the critical section.
class TQueueList : public TProtected {
  public:
    explicit TQueueList(TSoundThread& thread) : thread_(thread) {}

    // Appends and wakes the worker.
    void Push(const TCmd& item);
    std::optional<TCmd> Pop();
    int Count();
    void Clear();

  private:
    TSoundThread& thread_;
    std::deque<TCmd> items_;
};

enum class TBeatDuration { bd_500, bd_1000, bd_1500, bd_2000 };

enum class TPresetSound {
    psOK,
    psError,
    psWelcome,
    psEmergency,
    psWrong,
    psCall,
    psOfficial,
    psDaze,
    psFall,
    psChord,
    psWhisle,
    psHanging,
    psClimb
};

constexpr int kPresetSoundCount = 13;

// The tones of a preset; empty for a value outside the enumeration.
const std::vector<TCmd>& PresetTones(TPresetSound sound);

class TbtBeeper;

// The worker: plays what the queue holds, sleeps while it is empty.
class TSoundThread {
  public:
    TSoundThread(TbtBeeper& beeper, platform::tone::ToneOutput& output, Clock& clock);
    ~TSoundThread();  // Terminate and join

    void Wake();
    // False when the system started no thread for it: the beeper is silent then.
    bool Started() const { return thread_.joinable(); }
    // Ends the tone being played at once and stops the worker; returns after it has ended.
    void Terminate();

  private:
    void Execute();
    void Play(const TCmd& cmd);
    // Waits for the clock to pass Duration; false when termination interrupted it.
    bool Sleep(std::uint32_t duration);

    TbtBeeper& beeper_;
    platform::tone::ToneOutput& output_;
    Clock& clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool wakePending_ = false;
    bool terminated_ = false;
    std::thread thread_;
};

class TbtBeeper : public TComponentEx {
  public:
    // Without an output the beeper chooses one (platform/tone) and traces the choice.
    explicit TbtBeeper(TComponent* owner = nullptr,
                       std::shared_ptr<platform::tone::ToneOutput> output = nullptr,
                       Clock& clock = steadyClock());
    ~TbtBeeper() override;

    TBeatDuration BeatDuration() const { return beatDuration_; }
    void SetBeatDuration(TBeatDuration value);
    // The beat length in milliseconds (500, 1000, 1500, 2000).
    std::uint32_t BeatLength() const { return beatLength_; }

    TPresetSound DefaultSound = TPresetSound::psOK;

    void Tone(std::uint16_t Freq, std::uint32_t Duration);
    void Pause(std::uint32_t Duration);
    void PlayPreset(TPresetSound Sound);
    // By index 0..12; any other index queues nothing.
    void PlayPreset(int index);
    // Empties the queue; the tone being played finishes.
    void Stop();
    // Tones are still queued.
    bool Busy();

  private:
    friend class TSoundThread;

    TBeatDuration beatDuration_ = TBeatDuration::bd_1000;
    std::uint32_t beatLength_ = 1000;
    std::shared_ptr<platform::tone::ToneOutput> output_;
    std::unique_ptr<TSoundThread> thread_;
    std::unique_ptr<TQueueList> queue_;
};

}  // namespace korvane
