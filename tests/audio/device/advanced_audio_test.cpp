// TAdvancedAudio with its player and recorder on the virtual sound devices: open results,
// buffer clamps, priming with silence, WriteData, recording on the owner's thread, closing
// from inside the data handler, and closing when a device keeps its buffers.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "audio/device/advanced_player.h"
#include "audio/device/advanced_recorder.h"
#include "sound_device_fixture.h"
#include "tests/support/step_watchdog.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using platform::sound::WaveDirection;

// 16000 bytes per second: 1000 bytes last 62.5 ms.
const WaveFormatEx kVoice = PcmWaveFormat(8000, 16, 1);
constexpr auto kThousandBytes = 62500us;

// Exposes the priming step and lets a test refuse opening.
class TestPlayer : public TAdvancedPlayer {
  public:
    using TAdvancedAudio::KeepPrimed;
    using TAdvancedPlayer::TAdvancedPlayer;

    // Returning false makes Open give kAudioRefused and leaves the player closed.
    bool DoBeforeOpen() override { return allowOpen; }
    void DoAfterClose() override { ++afterCloseSteps; }
    // Collects the codes instead of showing them, so tests can count how often a failure is
    // reported and not merely that it happened.
    void DeviceError(TComponent*, std::int32_t code) override { errors.push_back(code); }

    bool allowOpen = true;
    int afterCloseSteps = 0;
    std::vector<int> errors;
};

// Puts a player and a recorder on the same virtual backend, which the tests steer by setting open
// results and advancing time. Traces are collected from the player alone.
class AdvancedAudioTest : public testing::SoundDeviceFixture {
  protected:
    AdvancedAudioTest() {
        player.SetBackend(backend);
        recorder.SetBackend(backend);
        collectTrace(player);
    }

    TestPlayer player;
    TAdvancedRecorder recorder;
};

TEST_F(AdvancedAudioTest, OpenResults) {
    ASSERT_EQ(player.Open(-1, kVoice, 1000, 4), 0);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.DeviceId(), -1);
    EXPECT_EQ(player.Open(0, kVoice, 500, 2), kAudioAlreadyOpen);
    EXPECT_EQ(player.BufferSize(), 1000) << "the open device is left as it was";
    // Opening queued two 1000-byte buffers of silence. The refused second Open with 500 bytes must
    // not have disturbed them.
    EXPECT_EQ(player.BytesPending(), 2000);
    EXPECT_EQ(player.Close(), 0);
    EXPECT_FALSE(player.IsOpen());
    // The id is -1 both for the open default device and after closing, so IsOpen is what tells the
    // two states apart.
    EXPECT_EQ(player.DeviceId(), -1);

    player.allowOpen = false;
    EXPECT_EQ(player.Open(-1, kVoice, 1000, 4), kAudioRefused);
    EXPECT_FALSE(player.IsOpen());
    player.allowOpen = true;

    TAdvancedPlayer noDevices;
    // An empty configuration has no devices, so Open must fail before it tries one.
    noDevices.SetBackend(std::make_shared<platform::sound::VirtualWaveBackend>(
        platform::sound::VirtualWaveConfig{}));
    EXPECT_FALSE(noDevices.DevicesAvailable());
    EXPECT_EQ(noDevices.Open(-1, kVoice, 1000, 4), kAudioNoDevice);
}

TEST_F(AdvancedAudioTest, DeviceFailuresAreReportedAndTraced) {
    backend->setOpenResult(WaveDirection::Playback, 0, platform::sound::kWaveAllocated);
    EXPECT_EQ(player.Open(-1, kVoice, 1000, 4), platform::sound::kWaveAllocated);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.LastResult(), platform::sound::kWaveAllocated);
    EXPECT_EQ(player.errors, std::vector<int>{platform::sound::kWaveAllocated});
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.back(),
              "WaveStream.Open returned " + player.ErrorText(platform::sound::kWaveAllocated));
    // Device 3 does not exist, and its own error must come back rather than the result set for
    // device 0.
    EXPECT_EQ(player.Open(3, kVoice, 1000, 4), platform::sound::kWaveBadDeviceId);
}

// A device that keeps failing (its stream gone under a shortage: every buffer refused, every
// new open failing) says each failure once; once it has carried sound, a failure is said again.
TEST_F(AdvancedAudioTest, AFailureThatRepeatsIsSaidOnce) {
    backend->setOpenResult(WaveDirection::Playback, 0, platform::sound::kWaveAllocated);
    // The configured result stays in force until it is changed, so each of the three attempts
    // fails in the same way but only the first is reported.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(player.Open(-1, kVoice, 1000, 4), platform::sound::kWaveAllocated);
    }
    EXPECT_EQ(player.errors, std::vector<int>{platform::sound::kWaveAllocated});
    backend->setOpenResult(WaveDirection::Playback, 0, platform::sound::kWaveOk);
    ASSERT_EQ(player.Open(-1, kVoice, 1000, 4), 0);
    // No time passes between opening and closing, so no buffer finishes and the earlier failure
    // still counts as already said.
    EXPECT_EQ(player.Close(), 0);
    backend->setOpenResult(WaveDirection::Playback, 0, platform::sound::kWaveAllocated);
    EXPECT_EQ(player.Open(-1, kVoice, 1000, 4), platform::sound::kWaveAllocated);
    EXPECT_EQ(player.errors, std::vector<int>{platform::sound::kWaveAllocated})
        << "an open alone is no sound carried";
    backend->setOpenResult(WaveDirection::Playback, 0, platform::sound::kWaveOk);
    ASSERT_EQ(player.Open(-1, kVoice, 1000, 4), 0);
    // 62.5 ms lets one 1000-byte buffer finish. That counts as sound carried, even though it is
    // silence, so the next failure is reported a second time.
    advance(kThousandBytes);  // the first silence played
    EXPECT_EQ(player.Close(), 0);
    backend->setOpenResult(WaveDirection::Playback, 0, platform::sound::kWaveAllocated);
    EXPECT_EQ(player.Open(-1, kVoice, 1000, 4), platform::sound::kWaveAllocated);
    EXPECT_EQ(player.errors,
              (std::vector<int>{platform::sound::kWaveAllocated, platform::sound::kWaveAllocated}));
}

TEST_F(AdvancedAudioTest, OnlyPcmWithABlockAlignReachesTheDevice) {
    WaveFormatEx noAlign = kVoice;
    noAlign.nBlockAlign = 0;
    const WaveFormatEx cases[] = {noAlign, WaveFormats[1], WaveFormats[0],
                                  PcmWaveFormat(8000, 12, 1)};
    for (const WaveFormatEx& format : cases) {
        EXPECT_EQ(player.Open(-1, format, 1000, 4), platform::sound::kWaveBadFormat)
            << "tag " << format.wFormatTag << " align " << format.nBlockAlign;
        EXPECT_FALSE(player.IsOpen());
    }
    // The player must turn these formats down itself; a successful open followed by a close would
    // also have left it closed, but would be counted here.
    EXPECT_EQ(backend->successfulOpens(WaveDirection::Playback), 0);
}

TEST_F(AdvancedAudioTest, BufferSizeAndCountAreClamped) {
    struct Case {
        int size, count, wantSize, wantCount;
    };
    // Counts are held to 1 to 150 and sizes to 10 to 200000 bytes; an out-of-range request is
    // adjusted, not refused.
    const Case cases[] = {
        {1000, 0, 1000, 1}, {1000, 500, 1000, 150}, {5, 4, 10, 4}, {300000, 2, 200000, 2}};
    for (const Case& c : cases) {
        ASSERT_EQ(recorder.Open(-1, kVoice, c.size, c.count), 0);
        EXPECT_EQ(recorder.BufferSize(), c.wantSize) << c.size;
        EXPECT_EQ(recorder.BufferCount(), c.wantCount) << c.count;
        EXPECT_EQ(recorder.BuffersPending(), c.wantCount) << "the recorder queues every buffer";
        recorder.Close();
    }
}

TEST_F(AdvancedAudioTest, PlayerPrimesWithSilenceAndTopsUp) {
    // Two of the six buffers go to priming, which leaves four for data and later top-ups.
    ASSERT_EQ(player.Open(-1, kVoice, 1000, 6), 0);
    EXPECT_EQ(player.BuffersPending(), 2) << "two halves of 1000 into an empty queue";
    EXPECT_EQ(player.BytesPending(), 2000);

    const std::vector<std::uint8_t> data(500, 0x55);
    int done = 0;
    player.WriteData(data.data(), 500, done);
    EXPECT_EQ(done, 500);
    EXPECT_EQ(player.BytesPending(), 2500);

    advance(kThousandBytes);  // the first silence has played: 1500 bytes left queued
    // Priming aims at two buffers' worth, 2000 bytes. With 1500 left the deficit is 500, so a
    // short buffer is added; the queue then holds 1000 of silence, 500 of data and 500 of silence.
    EXPECT_EQ(player.BytesPending(), 2000) << "topped up with one buffer of 500";
    EXPECT_EQ(player.BuffersPending(), 3);

    advance(4 * kThousandBytes);
    // Data written after opening are heard behind the 2000 bytes of priming, and the top-up
    // follows them without cutting in. For 16-bit samples silence is zero bytes.
    std::vector<std::uint8_t> expected(2000, 0x00);
    expected.insert(expected.end(), 500, 0x55);
    expected.insert(expected.end(), 500, 0x00);
    const auto played = speaker->contents();
    ASSERT_GE(played.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
}

TEST_F(AdvancedAudioTest, KeepPrimedFillsTheDeficit) {
    // Turning this off stops the automatic top-up when a buffer finishes; it affects neither the
    // priming at opening nor an explicit KeepPrimed.
    player.PrimeWithSilence = false;
    ASSERT_EQ(player.Open(-1, kVoice, 1000, 6), 0);  // the start primes all the same
    EXPECT_EQ(player.BytesPending(), 2000);
    // After 31.25 ms the first buffer is half played, but pending bytes count whole buffers until
    // they finish, so there is no deficit yet.
    advance(kThousandBytes / 2);  // nothing finished
    player.KeepPrimed();
    EXPECT_EQ(player.BytesPending(), 2000) << "nothing missing";
    // The total is now 93.75 ms: the first buffer ended at 62.5 ms and the second runs until 125
    // ms, so 1000 bytes remain.
    advance(kThousandBytes);
    EXPECT_EQ(player.BytesPending(), 1000) << "without PrimeWithSilence nothing is added";
    player.KeepPrimed();
    EXPECT_EQ(player.BytesPending(), 2000);
}

TEST_F(AdvancedAudioTest, EightBitSilenceIs0x7F) {
    ASSERT_EQ(player.Open(-1, PcmWaveFormat(8000, 8, 1), 1000, 4), 0);
    // At 8000 bytes per second the two primed buffers last 250 ms, so a full second also covers
    // the silence added afterwards.
    advance(1s);
    const auto played = speaker->contents();
    ASSERT_GE(played.size(), 2000u);
    EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](auto b) { return b == 0x7F; }));
}

TEST_F(AdvancedAudioTest, WriteDataTakesWholeFramesOfOneBuffer) {
    const std::vector<std::uint8_t> data(3000, 1);
    int done = -1;
    player.WriteData(data.data(), 1001, done);
    EXPECT_EQ(done, 0) << "closed";

    // The writes below use up the two free buffers. No time is advanced between them, so none
    // comes back and the third write finds nothing free.
    ASSERT_EQ(player.Open(-1, kVoice, 1200, 4), 0);  // two buffers primed, two free
    // A frame is 2 bytes, so the odd last byte of 1001 is left with the caller.
    player.WriteData(data.data(), 1001, done);
    EXPECT_EQ(done, 1000);
    player.WriteData(data.data(), 3000, done);
    EXPECT_EQ(done, 1200) << "at most one buffer";
    player.WriteData(data.data(), 100, done);
    EXPECT_EQ(done, 0) << "no buffer free";
    player.Close();

    ASSERT_EQ(player.Open(-1, kVoice, 999, 8), 0);
    // The limit of one buffer is applied before rounding to frames: 3000 becomes 999, then 998.
    // Rounding first would split a sample.
    player.WriteData(data.data(), 3000, done);
    EXPECT_EQ(done, 998) << "an odd buffer size still takes whole frames";
}

TEST_F(AdvancedAudioTest, RecordedDataArrivesInOrderOnTheOwnersThread) {
    std::vector<std::uint8_t> recorded;
    std::vector<std::thread::id> threads;
    recorder.OnDataRecorded = [&](const std::uint8_t* buffer, int size) {
        recorded.insert(recorded.end(), buffer, buffer + size);
        threads.push_back(std::this_thread::get_id());
    };
    ASSERT_EQ(recorder.Open(-1, kVoice, 1000, 3), 0);
    // Seven buffers' worth from three buffers can arrive only if each is queued again after its
    // handler has run.
    for (int i = 0; i < 7; ++i) {
        advance(kThousandBytes);
    }
    ASSERT_EQ(recorded.size(), 7000u) << "buffers go back to the device after each handler";
    // Three buffers back before their message is handled; the one filled last sits first in
    // the component's array.
    advance(3 * kThousandBytes);
    // After seven fills the next go to the second, third and then first buffer of the array.
    // Delivery must follow the order of filling; walking the array would put the newest data
    // first.
    ASSERT_EQ(recorded.size(), 10000u);
    for (size_t i = 0; i < recorded.size(); ++i) {
        // The microphone's bytes count up modulo 256. A lost or swapped buffer shows, because 1000
        // is not a multiple of 256.
        ASSERT_EQ(recorded[i], static_cast<std::uint8_t>(i)) << i;
    }
    // A handler called on a device's own thread would need locking in its owner, so each call must
    // come on the thread that runs the test.
    EXPECT_TRUE(std::all_of(threads.begin(), threads.end(),
                            [](auto id) { return id == std::this_thread::get_id(); }));
    EXPECT_EQ(recorder.BuffersPending(), 3);
}

TEST_F(AdvancedAudioTest, CloseFromInsideTheDataHandler) {
    int calls = 0;
    recorder.OnDataRecorded = [&](const std::uint8_t*, int) {
        ++calls;
        EXPECT_EQ(recorder.Close(), 0);
    };
    ASSERT_EQ(recorder.Open(-1, kVoice, 1000, 4), 0);
    // All three completions are waiting before the first is handled, so the handler closes the
    // recorder while two more are still to be delivered.
    advance(3 * kThousandBytes);  // three buffers done at once
    EXPECT_EQ(calls, 1) << "the rest came back while closing and are not delivered";
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_EQ(recorder.BuffersPending(), 0);
    advance(10 * kThousandBytes);
    EXPECT_EQ(calls, 1);

    // The recorder opens again normally afterwards.
    recorder.OnDataRecorded = [&](const std::uint8_t*, int) { ++calls; };
    // Reopening shows that the nested close left no state behind that blocks later deliveries.
    ASSERT_EQ(recorder.Open(-1, kVoice, 1000, 4), 0);
    advance(kThousandBytes);
    EXPECT_EQ(calls, 2);
}

// Closing handles the thread's messages while the device hands its buffers back; a handler
// that closes the device again meanwhile must not make the first Close fail or finish twice.
TEST_F(AdvancedAudioTest, CloseDuringClose) {
    ASSERT_EQ(player.Open(-1, kVoice, 1000, 4), 0);
    // Stays -1 unless the handler runs, so the later check for 0 also proves that Close handled
    // the message.
    int innerResult = -1;
    platform::MessageTarget handler(loop, [&](const platform::Message&) -> platform::LResult {
        innerResult = player.Close();
        return 0;
    });
    // Posted before Close so that it is already waiting when Close starts to handle messages.
    ASSERT_TRUE(platform::postMessage(handler.handle(), 1));
    EXPECT_EQ(player.Close(), 0);
    EXPECT_EQ(innerResult, 0) << "the handler ran inside Close";
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.errors, std::vector<int>{}) << "no false device error";
    // Two Close calls overlap, but the step after closing must run once for each opening, not once
    // for each call.
    EXPECT_EQ(player.afterCloseSteps, 1);
    EXPECT_EQ(player.Open(-1, kVoice, 1000, 4), 0) << "the player opens again afterwards";
    EXPECT_EQ(player.Close(), 0);
    EXPECT_EQ(player.afterCloseSteps, 2);
}

TEST_F(AdvancedAudioTest, ResetBuffersDropsWhatIsQueued) {
    ASSERT_EQ(player.Open(-1, kVoice, 1000, 6), 0);
    const std::vector<std::uint8_t> data(1000, 0x55);
    int done = 0;
    player.WriteData(data.data(), 1000, done);
    EXPECT_EQ(player.BytesPending(), 3000);
    // No time has passed, so none of the 0x55 data can have been heard before the reset. The two
    // primed buffers are dropped with it and then queued afresh, which leaves 2000 bytes.
    player.ResetBuffers();
    EXPECT_EQ(player.BytesPending(), 2000) << "only the new priming";
    advance(1s);
    const auto played = speaker->contents();
    EXPECT_TRUE(std::none_of(played.begin(), played.end(), [](auto b) { return b == 0x55; }));
}

TEST_F(AdvancedAudioTest, DeviceNamesAndCapabilities) {
    EXPECT_EQ(player.DeviceCount(), 1);
    EXPECT_TRUE(player.HasDefaultDevice());
    std::string name;
    ASSERT_TRUE(recorder.GetDeviceName(-1, name));
    EXPECT_EQ(name, "Test microphone");
    EXPECT_FALSE(player.GetDeviceName(5, name));
    EXPECT_EQ(KindName(player.DeviceKind()), "WaveOut");
    EXPECT_EQ(KindName(recorder.DeviceKind()), "WaveIn");
    EXPECT_EQ(KindName(kDeviceKindMixer), "Mixer");
    EXPECT_EQ(KindName(kDeviceKindAuxiliary), "Auxiliary");
    // An unknown kind gives an empty name rather than an error.
    EXPECT_EQ(KindName(4), "");
}

// A device that never hands its buffers back.
class StuckStream : public platform::sound::WaveStream {
  public:
    explicit StuckStream(int resetResult) : resetResult_(resetResult) {}
    int prepare(platform::sound::WaveHeader& h) override {
        h.flags |= platform::sound::kWaveHeaderPrepared;
        return 0;
    }
    int unprepare(platform::sound::WaveHeader& h) override {
        h.flags &= ~platform::sound::kWaveHeaderPrepared;
        return 0;
    }
    // Marks the buffer as queued, and nothing in this class clears that mark, so each buffer given
    // to it stays pending.
    int add(platform::sound::WaveHeader& h) override {
        h.flags |= platform::sound::kWaveHeaderInQueue;
        return 0;
    }
    // Returns the configured result without handing a buffer back. With 0 it claims success, so
    // the owner cannot tell from the result that waiting is pointless.
    int reset() override { return resetResult_; }
    int start() override { return 0; }
    int stop() override { return 0; }
    int close() override { return 0; }

  private:
    int resetResult_;
};

// `resetResult` kWaveInvalidHandle: a stream that is gone (closed when memory ran out under
// it), which hands nothing back.
class StuckBackend : public platform::sound::WaveBackend {
  public:
    explicit StuckBackend(int resetResult = 0) : resetResult_(resetResult) {}
    std::string name() const override { return "stuck"; }
    int deviceCount(WaveDirection) override { return 1; }
    int deviceCaps(WaveDirection, int, platform::sound::WaveDeviceCaps&) override { return 0; }
    // The callback is dropped, so the owner is not told of any finished buffer.
    int open(WaveDirection, int, const platform::sound::WaveFormat&, platform::sound::WaveCallback,
             std::unique_ptr<platform::sound::WaveStream>& stream) override {
        stream = std::make_unique<StuckStream>(resetResult_);
        return 0;
    }

  private:
    int resetResult_;
};

TEST_F(AdvancedAudioTest, CloseDoesNotWaitForeverForADeviceThatKeepsItsBuffers) {
    player.SetBackend(std::make_shared<StuckBackend>());
    // With no time allowed, Close gives up on the two primed buffers at once and the test does not
    // really wait.
    player.CloseTimeoutMs = 0;
    ASSERT_EQ(player.Open(-1, kVoice, 1000, 4), 0);
    EXPECT_EQ(player.BuffersPending(), 2);
    // Unreturned buffers are traced but do not make Close fail, and the player still ends up
    // closed.
    EXPECT_EQ(player.Close(), 0);
    EXPECT_FALSE(player.IsOpen());
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.back(),
              "WaveOut: 2 buffers not returned by the device; they are released when it closes");
}

// A close does not wait for buffers from a stream that is gone: the wait held the thread that
// carries the calls for the whole time limit, and the end of the call with it.
TEST_F(AdvancedAudioTest, CloseDoesNotWaitForAStreamThatIsGone) {
    ManualClock stopped{0};  // only the gone stream can end the wait, never the time limit
    // A separate player is needed because the clock is passed at construction. The clock is
    // declared first and so outlives it.
    TestPlayer gone(nullptr, stopped);
    gone.SetBackend(std::make_shared<StuckBackend>(platform::sound::kWaveInvalidHandle));
    gone.CloseTimeoutMs = 1000;
    ASSERT_EQ(gone.Open(-1, kVoice, 1000, 4), 0);
    // With the clock stopped, a Close that waited would hang the whole run; the watchdog limits
    // the step to 60 seconds. It must be a named object to stay active until the end of the test.
    const korvane::testing::StepWatchdog watchdog("closing a player whose stream is gone", 60s);
    EXPECT_EQ(gone.Close(), 0);
    EXPECT_FALSE(gone.IsOpen());
}

}  // namespace
}  // namespace korvane
