// The virtual sound devices and the buffer rules every stream shares.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "platform/base/thread_start.h"
#include "platform/sound/virtual/virtual_backend.h"
#include "tests/support/step_watchdog.h"

namespace korvane::platform::sound {
namespace {

using namespace std::chrono_literals;

// A buffer with its own storage.
struct Buffer {
    // The header points into the storage of bytes, so bytes must keep its size and the Buffer must
    // stay alive while it is queued; a copy's header would still point at the storage of the first
    // one.
    explicit Buffer(uint32_t size) : bytes(size) {
        header.data = bytes.data();
        header.bufferLength = size;
    }
    std::vector<uint8_t> bytes;
    WaveHeader header;
};

// Records every done buffer in order and lets a test wait for a number of them.
class DoneLog {
  public:
    WaveCallback callback() {
        return [this](WaveEvent event, WaveHeader* header) {
            if (event != WaveEvent::Done) {
                return;
            }
            std::lock_guard lock(mutex_);
            done_.push_back(header);
            changed_.notify_all();
        };
    }
    // Returns a copy made under the lock, since a stream's thread may add to the list at the same
    // time.
    std::vector<WaveHeader*> done() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    bool waitFor(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return done_.size() >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<WaveHeader*> done_;
};

class VirtualWaveTest : public ::testing::Test {
  protected:
    VirtualWaveTest() {
        VirtualWaveConfig config;
        // The fixture keeps its own references to clock and sink, so a test can move time and read
        // what was played while the backend uses the same objects.
        config.clock = clock;
        config.playback.push_back({"speaker", sink, nullptr});
        config.capture.push_back({"microphone", nullptr, std::make_shared<CounterSource>()});
        backend = std::make_unique<VirtualWaveBackend>(std::move(config));
    }

    std::unique_ptr<WaveStream> open(WaveDirection direction) {
        std::unique_ptr<WaveStream> stream;
        // EXPECT is used because ASSERT returns without a value, which a function returning a
        // stream does not allow.
        EXPECT_EQ(backend->open(direction, -1, format, log.callback(), stream), kWaveOk);
        return stream;
    }

    static void queue(WaveStream& stream, Buffer& buffer) {
        ASSERT_EQ(stream.prepare(buffer.header), kWaveOk);
        ASSERT_EQ(stream.add(buffer.header), kWaveOk);
    }

    // 16000 bytes per second: 1000 bytes last 62.5 ms.
    const WaveFormat format = pcmFormat(8000, 16, 1);
    // With manual pacing, time moves through advance, so the results do not depend on how fast the
    // machine is.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(VirtualPacing::Manual);
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
    std::unique_ptr<VirtualWaveBackend> backend;
    DoneLog log;
};

TEST_F(VirtualWaveTest, DevicesAndInjectedFailures) {
    EXPECT_EQ(backend->deviceCount(WaveDirection::Playback), 1);
    WaveDeviceCaps caps;
    ASSERT_EQ(backend->deviceCaps(WaveDirection::Capture, -1, caps), kWaveOk);
    EXPECT_EQ(caps.productName, "microphone");
    EXPECT_TRUE(backend->hasDefaultDevice(WaveDirection::Playback));
    EXPECT_EQ(backend->deviceCaps(WaveDirection::Playback, 1, caps), kWaveBadDeviceId);

    std::unique_ptr<WaveStream> stream;
    EXPECT_EQ(backend->open(WaveDirection::Playback, 3, format, nullptr, stream), kWaveBadDeviceId);
    WaveFormat alaw = format;
    alaw.formatTag = 6;
    EXPECT_EQ(backend->open(WaveDirection::Playback, 0, alaw, nullptr, stream), kWaveBadFormat);
    // The injected result is set for device 0 and met through -1, which selects that same device,
    // the only capture one.
    backend->setOpenResult(WaveDirection::Capture, 0, kWaveAllocated);
    EXPECT_EQ(backend->open(WaveDirection::Capture, -1, format, nullptr, stream), kWaveAllocated);
    EXPECT_EQ(stream, nullptr);
}

// A stream whose service thread the system cannot start (no memory for its stack, a limit on
// threads) fails its open and leaves nothing to wait for: no close, destructor or advance of
// the clock waits for a thread that never ran, and the next open works again.
TEST_F(VirtualWaveTest, AStreamThatGetsNoThreadFailsItsOpenAndWaitsForNothing) {
    for (const WaveDirection direction : {WaveDirection::Playback, WaveDirection::Capture}) {
        SCOPED_TRACE(direction == WaveDirection::Playback ? "playback" : "capture");
        std::unique_ptr<WaveStream> stream;
        {
            const testing::StepWatchdog watchdog("opening a stream that gets no thread", 60s);
            // Refusal and watchdog end with this block; the second open below gets its thread and
            // shows that the failed one did not keep the device occupied.
            const ThreadStartRefusal noThreads;
            EXPECT_EQ(backend->open(direction, -1, format, log.callback(), stream), kWaveNoMemory);
            clock->advance(100ms);
        }
        EXPECT_EQ(stream, nullptr);
        EXPECT_NE(waveErrorText(kWaveNoMemory).find("thread"), std::string::npos);
        stream = open(direction);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->close(), kWaveOk);
    }
}

TEST_F(VirtualWaveTest, HeaderRules) {
    auto stream = open(WaveDirection::Playback);
    Buffer buffer(1000);
    EXPECT_EQ(stream->add(buffer.header), kWaveUnprepared);
    queue(*stream, buffer);
    EXPECT_EQ(stream->add(buffer.header), kWaveStillPlaying);
    EXPECT_EQ(stream->unprepare(buffer.header), kWaveStillPlaying);
    EXPECT_EQ(buffer.header.flags, kWaveHeaderPrepared | kWaveHeaderInQueue);
    Buffer odd(999);  // not a whole number of 2-byte frames
    ASSERT_EQ(stream->prepare(odd.header), kWaveOk);
    EXPECT_EQ(stream->add(odd.header), kWaveInvalidParameter);
    // The clock never moved, so the first buffer is still queued: close hands it back, clearing
    // InQueue and setting Done while it stays prepared. An add after that gets kWaveInvalidHandle.
    EXPECT_EQ(stream->close(), kWaveOk);
    EXPECT_EQ(buffer.header.flags, kWaveHeaderPrepared | kWaveHeaderDone);
    EXPECT_EQ(stream->add(buffer.header), kWaveInvalidHandle);
}

TEST_F(VirtualWaveTest, PlaybackFollowsTheClock) {
    auto stream = open(WaveDirection::Playback);
    Buffer first(1000), second(1000);
    std::fill(first.bytes.begin(), first.bytes.end(), 1);
    std::fill(second.bytes.begin(), second.bytes.end(), 2);
    queue(*stream, first);
    queue(*stream, second);

    // At 62 ms, 992 of the first 1000 bytes are due, so nothing is done; one more millisecond
    // makes 1008 and completes the buffer. The log is read without waiting, which relies on
    // advance returning only after the callbacks have run.
    clock->advance(62ms);
    EXPECT_TRUE(log.done().empty());
    clock->advance(1ms);
    ASSERT_EQ(log.done().size(), 1u);
    EXPECT_EQ(log.done()[0], &first.header);
    EXPECT_EQ(first.header.flags, kWaveHeaderPrepared | kWaveHeaderDone);
    // The total is now 125 ms, or 2000 bytes. The second buffer counts on from the end of the
    // first at 62.5 ms, not from the 63 ms at which that was noticed, which would make it due at
    // 125.5 ms.
    clock->advance(62ms);
    ASSERT_EQ(log.done().size(), 2u);

    std::vector<uint8_t> expected(1000, 1);
    expected.insert(expected.end(), 1000, 2);
    EXPECT_EQ(sink->contents(), expected);
}

TEST_F(VirtualWaveTest, ResetHandsBackEverythingAtOnce) {
    auto stream = open(WaveDirection::Playback);
    std::array<Buffer, 3> buffers{Buffer(1000), Buffer(1000), Buffer(1000)};
    for (auto& buffer : buffers) {
        queue(*stream, buffer);
    }
    // No time has passed, yet reset returns with the buffers already handed back in the order they
    // were queued, marked done although none of their bytes reached the sink.
    EXPECT_EQ(stream->reset(), kWaveOk);
    ASSERT_EQ(log.done().size(), 3u);
    for (size_t i = 0; i < buffers.size(); ++i) {
        EXPECT_EQ(log.done()[i], &buffers[i].header);
        EXPECT_EQ(buffers[i].header.flags, kWaveHeaderPrepared | kWaveHeaderDone);
    }
    EXPECT_TRUE(sink->contents().empty());
}

// Memory that runs out under the service thread (a hand-back whose callback finds none)
// ends the stream as a failed close does: the reset that waited fails, every later call says
// the stream is gone, and the program goes on, where the exception ended it.
TEST_F(VirtualWaveTest, MemoryRunningOutUnderTheServiceEndsOnlyTheStream) {
    std::unique_ptr<WaveStream> stream;
    // Opened directly because the fixture's open would pass the log's callback, which does not
    // throw.
    ASSERT_EQ(backend->open(
                  WaveDirection::Playback, -1, format,
                  [](WaveEvent event, WaveHeader*) {
                      if (event == WaveEvent::Done) {
                          throw std::bad_alloc();
                      }
                  },
                  stream),
              kWaveOk);
    std::array<Buffer, 2> buffers{Buffer(1000), Buffer(1000)};
    for (auto& buffer : buffers) {
        queue(*stream, buffer);
    }
    const testing::StepWatchdog watchdog("a stream whose service ran out of memory", 60s);
    // Handing back the first buffer throws, and reset, which waits for the queue to empty, has to
    // return an error instead of waiting on for the second.
    EXPECT_EQ(stream->reset(), kWaveError);
    EXPECT_EQ(stream->add(buffers[0].header), kWaveInvalidHandle);
    EXPECT_EQ(stream->close(), kWaveInvalidHandle);
    stream.reset();
    EXPECT_NE(open(WaveDirection::Playback), nullptr);
}

TEST_F(VirtualWaveTest, RecordingStartsStopsAndKeepsOrder) {
    auto stream = open(WaveDirection::Capture);
    Buffer first(1000), second(1000);
    queue(*stream, first);
    queue(*stream, second);
    // This is longer than the 62.5 ms a buffer lasts, so a stream that recorded before start would
    // have filled the first one.
    clock->advance(100ms);
    EXPECT_TRUE(log.done().empty()) << "nothing is recorded before start";

    ASSERT_EQ(stream->start(), kWaveOk);
    clock->advance(62500us);
    ASSERT_EQ(log.done().size(), 1u);
    EXPECT_EQ(first.header.bytesRecorded, 1000u);
    // The source counts up modulo 256: byte 255 is 255, byte 256 is 0 again. Beginning at 0 shows
    // that the time before start took nothing from it.
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(first.bytes[i], static_cast<uint8_t>(i));
    }

    clock->advance(31250us);  // half of the second buffer
    // At 16000 bytes per second, 31.25 ms are 500 bytes; stop hands back the partly filled buffer
    // with that count.
    ASSERT_EQ(stream->stop(), kWaveOk);
    ASSERT_EQ(log.done().size(), 2u);
    EXPECT_EQ(second.header.bytesRecorded, 500u);
    // The count goes on at 1000 - 3 * 256 = 232, so no byte was lost or repeated between the
    // buffers.
    EXPECT_EQ(second.bytes[0], static_cast<uint8_t>(1000 % 256));
}

TEST(VirtualWaveRealTime, InstantClockHandsBackOnItsOwnThread) {
    VirtualWaveConfig config;
    // With an instant clock the test never calls advance; the buffer comes back on another thread,
    // so the test has to wait for the log.
    config.clock = std::make_shared<VirtualClock>(VirtualPacing::Instant);
    auto sink = std::make_shared<MemorySink>();
    config.playback.push_back({"speaker", sink, nullptr});
    VirtualWaveBackend backend(std::move(config));
    DoneLog log;
    std::unique_ptr<WaveStream> stream;
    ASSERT_EQ(
        backend.open(WaveDirection::Playback, 0, pcmFormat(8000, 8, 1), log.callback(), stream),
        kWaveOk);
    Buffer buffer(200);
    ASSERT_EQ(stream->prepare(buffer.header), kWaveOk);
    ASSERT_EQ(stream->add(buffer.header), kWaveOk);
    ASSERT_TRUE(log.waitFor(1));
    // Looking at the sink right after the wait relies on a buffer's bytes being written before it
    // is reported done.
    EXPECT_EQ(sink->contents().size(), 200u);
}

}  // namespace
}  // namespace korvane::platform::sound
