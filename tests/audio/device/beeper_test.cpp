// TbtBeeper on the null tone output: preset contents and lengths, rests and out-of-range
// tones, Stop in the middle of a melody, and destruction during a long tone.

#include "audio/device/beeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

#include "platform/base/thread_start.h"
#include "platform/tone/null/null_tone.h"

namespace korvane {
namespace {

using platform::tone::NullToneOutput;
using namespace std::chrono_literals;

// A clock on which every wait ends at once at its deadline: melodies run through instantly
// while their time stamps stay exact.
class FastForwardClock final : public Clock {
  public:
    Millis nowMs() const override { return now_.load(); }
    bool waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, Millis deadline,
                   const std::function<bool()>& ready) override {
        if (ready()) {
            return true;
        }
        if (deadline != kInfinite && deadline > now_.load()) {
            now_.store(deadline);
        }
        return ready();
    }

  private:
    std::atomic<Millis> now_{0};
};

// The null output's events, with a wait for a number of them.
class ToneLog {
  public:
    explicit ToneLog(const Clock& clock)
        : output(std::make_shared<NullToneOutput>([&clock] { return clock.nowMs(); },
                                                  [this](const std::string&) {
                                                      std::lock_guard lock(mutex_);
                                                      ++count_;
                                                      changed_.notify_all();
                                                  })) {}
    bool waitFor(size_t events) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return count_ >= events; });
    }

    std::shared_ptr<NullToneOutput> output;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t count_ = 0;
};

// Waits (in real time, bounded) until the worker sleeps on the manual clock.
bool workerWaits(const ManualClock& clock) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (clock.waiters() == 0) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(Beeper, PresetsPlayTheirTonesForTheirTotalLength) {
    // Total lengths in ms, summed by hand from the preset table.
    const Millis totals[kPresetSoundCount] = {300,  850,  700, 1600, 1000, 1250, 3000,
                                              1200, 1200, 960, 320,  960,  960};
    for (int preset = 0; preset < kPresetSoundCount; ++preset) {
        FastForwardClock clock;
        ToneLog log(clock);
        TbtBeeper beeper(nullptr, log.output, clock);
        const auto& tones = PresetTones(static_cast<TPresetSound>(preset));
        const Millis total =
            std::accumulate(tones.begin(), tones.end(), Millis{0},
                            [](Millis sum, const TCmd& c) { return sum + c.Duration; });
        EXPECT_EQ(total, totals[preset]) << "preset " << preset;

        size_t sounding = 0;
        for (const TCmd& cmd : tones) {
            sounding += cmd.Freq >= 40 && cmd.Freq <= 5000 ? 1 : 0;
        }
        beeper.PlayPreset(preset);
        ASSERT_TRUE(log.waitFor(2 * sounding)) << "preset " << preset;
        const auto events = log.output->events();
        EXPECT_EQ(events.back().atMs, total) << "preset " << preset;
        // Each sounding tone is on for exactly its length.
        size_t e = 0;
        for (const TCmd& cmd : tones) {
            if (cmd.Freq < 40 || cmd.Freq > 5000) {
                continue;
            }
            ASSERT_EQ(events[e].frequencyHz, cmd.Freq);
            EXPECT_EQ(events[e + 1].atMs - events[e].atMs, cmd.Duration);
            e += 2;
        }
    }
}

TEST(Beeper, PresetTablesAreExact) {
    EXPECT_EQ(PresetTones(TPresetSound::psOK),
              (std::vector<TCmd>{{932, 100}, {988, 100}, {1046, 100}}));
    EXPECT_EQ(PresetTones(TPresetSound::psCall),
              (std::vector<TCmd>{{196, 650}, {1, 100}, {165, 500}}));
    EXPECT_EQ(PresetTones(TPresetSound::psWhisle),
              (std::vector<TCmd>{{523, 80}, {698, 80}, {784, 80}, {1046, 80}}));
    EXPECT_EQ(PresetTones(TPresetSound::psWrong).size(), 14u);
    EXPECT_EQ(PresetTones(TPresetSound::psOfficial).size(), 15u);
    EXPECT_TRUE(PresetTones(static_cast<TPresetSound>(13)).empty());
}

TEST(Beeper, RestsAndOutOfRangeTonesAreSilentButTakeTheirTime) {
    FastForwardClock clock;
    ToneLog log(clock);
    TbtBeeper beeper(nullptr, log.output, clock);
    beeper.Tone(30, 100);
    beeper.Tone(6000, 100);
    beeper.Tone(440, 50);
    beeper.Pause(200);
    beeper.Tone(880, 50);
    beeper.PlayPreset(13);  // outside the enumeration: nothing
    beeper.PlayPreset(-1);
    ASSERT_TRUE(log.waitFor(4));
    const auto events = log.output->events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].frequencyHz, 440u);
    EXPECT_EQ(events[0].atMs, 200u);
    EXPECT_EQ(events[2].atMs - events[1].atMs, 200u) << "the pause between the tones";
    EXPECT_EQ(events[3].atMs, 500u);
}

TEST(Beeper, BusyUntilTheLastToneIsTaken) {
    ManualClock clock;
    ToneLog log(clock);
    TbtBeeper beeper(nullptr, log.output, clock);
    beeper.PlayPreset(TPresetSound::psCall);
    EXPECT_TRUE(beeper.Busy());
    ASSERT_TRUE(workerWaits(clock));  // first tone
    clock.advance(650);
    ASSERT_TRUE(log.waitFor(2));
    ASSERT_TRUE(workerWaits(clock));  // the rest, the last tone still queued
    EXPECT_TRUE(beeper.Busy());
    clock.advance(100);
    ASSERT_TRUE(log.waitFor(3));  // last tone on: taken from the queue
    EXPECT_FALSE(beeper.Busy());
}

// A beeper that the system gives no thread stays silent: it queues no tone that nobody would
// ever play, is never busy, and goes without waiting for a thread.
TEST(Beeper, WithoutAThreadItStaysSilentAndGoesAtOnce) {
    ManualClock clock;
    ToneLog log(clock);
    std::unique_ptr<TbtBeeper> beeper;
    {
        const platform::ThreadStartRefusal noThreads;
        beeper = std::make_unique<TbtBeeper>(nullptr, log.output, clock);
    }
    beeper->PlayPreset(TPresetSound::psCall);
    beeper->Tone(440, 100);
    EXPECT_FALSE(beeper->Busy());
    beeper.reset();
    EXPECT_TRUE(log.output->events().empty());
}

TEST(Beeper, StopEndsTheMelodyAfterTheCurrentTone) {
    ManualClock clock;
    ToneLog log(clock);
    TbtBeeper beeper(nullptr, log.output, clock);
    beeper.PlayPreset(TPresetSound::psOfficial);
    ASSERT_TRUE(log.waitFor(1));
    beeper.Stop();
    EXPECT_FALSE(beeper.Busy());
    ASSERT_TRUE(workerWaits(clock));
    clock.advance(200);
    ASSERT_TRUE(log.waitFor(2));
    clock.advance(5000);
    beeper.Tone(500, 10);  // the worker still serves new tones afterwards
    ASSERT_TRUE(log.waitFor(3));
    const auto events = log.output->events();
    EXPECT_EQ(events[0].frequencyHz, 196u);
    EXPECT_EQ(events[1].frequencyHz, 0u);
    EXPECT_EQ(events[1].atMs, 200u);
    EXPECT_EQ(events[2].frequencyHz, 500u);
}

TEST(Beeper, DestroyingDuringALongToneEndsItAtOnce) {
    ManualClock clock;
    ToneLog log(clock);
    {
        TbtBeeper beeper(nullptr, log.output, clock);
        beeper.Tone(440, 60000);
        ASSERT_TRUE(log.waitFor(1));
        ASSERT_TRUE(workerWaits(clock));
    }  // the clock never moved: only an interrupted wait lets this return
    const auto events = log.output->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].frequencyHz, 0u);
}

TEST(Beeper, BeatDuration) {
    FastForwardClock clock;
    TbtBeeper beeper(nullptr, std::make_shared<NullToneOutput>(), clock);
    EXPECT_EQ(beeper.BeatDuration(), TBeatDuration::bd_1000);
    EXPECT_EQ(beeper.BeatLength(), 1000u);
    beeper.SetBeatDuration(TBeatDuration::bd_2000);
    EXPECT_EQ(beeper.BeatLength(), 2000u);
    EXPECT_EQ(beeper.DefaultSound, TPresetSound::psOK);
}

}  // namespace
}  // namespace korvane
