// The sound-card path on the virtual devices:
//  - the latency a buffer gains between WriteData and the device taking it (instant clock,
//    so that only the path itself is measured: the queue, the service thread's wake-up);
//  - the CPU time one second of full-duplex audio costs (recorder with echo into the
//    player, 8 kHz 16-bit mono, 20 ms buffers, driven by a manual clock so that the
//    benchmark measures work, not waiting).

#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "audio/device/advanced_player.h"
#include "audio/device/advanced_wave.h"
#include "platform/msg/message_loop.h"
#include "platform/sound/virtual/virtual_backend.h"

namespace korvane {
namespace {

namespace sound = platform::sound;
using Clock = std::chrono::steady_clock;

// A sink that notes when data arrives.
class TimedSink : public sound::SampleSink {
  public:
    void write(const uint8_t*, size_t) override {
        std::lock_guard lock(mutex_);
        arrived_ = Clock::now();
        ++count_;
        changed_.notify_all();
    }
    Clock::time_point waitFor(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= count; });
        return arrived_;
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point arrived_;
    int count_ = 0;
};

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_QueuedBufferToDevice(benchmark::State& state) {
    platform::MessageLoop loop;
    auto sink = std::make_shared<TimedSink>();
    sound::VirtualWaveConfig config;
    config.clock = std::make_shared<sound::VirtualClock>(sound::VirtualPacing::Instant);
    config.playback.push_back({"bench", sink, nullptr});
    TAdvancedPlayer player;
    player.SetBackend(std::make_shared<sound::VirtualWaveBackend>(std::move(config)));
    player.PrimeWithSilence = false;
    if (player.Open(-1, PcmWaveFormat(8000, 16, 1), 320, 8) != 0) {
        state.SkipWithError("cannot open the virtual player");
        return;
    }
    const std::vector<std::uint8_t> data(320, 0x11);
    for (auto _ : state) {
        while (player.BuffersPending() > 0) {  // the buffers come back for the next round
            loop.waitAndProcess(10);
        }
        const int expected = sink->count() + 1;
        int done = 0;
        const auto start = Clock::now();
        player.WriteData(data.data(), 320, done);
        const auto arrived = sink->waitFor(expected);
        state.SetIterationTime(std::chrono::duration<double>(arrived - start).count());
    }
    player.Close();
}
BENCHMARK(BM_QueuedBufferToDevice)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FullDuplexCpuPerAudioSecond(benchmark::State& state) {
    platform::MessageLoop loop;
    auto clock = std::make_shared<sound::VirtualClock>(sound::VirtualPacing::Manual);
    sound::VirtualWaveConfig config;
    config.clock = clock;
    config.playback.push_back({"speaker", std::make_shared<sound::DiscardSink>(), nullptr});
    config.capture.push_back({"microphone", nullptr, std::make_shared<sound::ToneSource>(440)});
    TAdvancedWave wave;
    wave.SetBackend(std::make_shared<sound::VirtualWaveBackend>(std::move(config)));
    wave.SetFormat(PcmWaveFormat(8000, 16, 1));
    TWaveDeviceSettings settings;
    settings.Player = {-1, 8, 320};
    settings.Recorder = {-1, 8, 320};
    wave.SetDeviceSettings(settings);
    wave.Echo = true;
    std::int64_t bytes = 0;
    wave.OnDataRecorded = [&](const std::uint8_t*, int size) { bytes += size; };
    if (!wave.Open()) {
        state.SkipWithError("cannot open the virtual device pair");
        return;
    }
    for (auto _ : state) {
        const double start = cpuSeconds();
        for (int step = 0; step < 50; ++step) {  // 50 x 20 ms = one second of audio
            clock->advance(std::chrono::milliseconds(20));
            loop.processMessages();
        }
        state.SetIterationTime(cpuSeconds() - start);
    }
    wave.Close();
    state.counters["recorded_bytes_per_s"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FullDuplexCpuPerAudioSecond)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
