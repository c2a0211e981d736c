// What recording a call costs beside the call itself: the call recorder writing both sides
// of two seconds of call to a stereo MP3 (and to WAVE, for the part that is not the encoder),
// and the MP3 encoder alone at the recorder's settings, the floor under the MP3 recording.
// No pace: the blocks follow each other at once, and only the processor time of the blocks
// is counted (not opening and finishing the file). In the cold runs every 20 ms block
// finds the core's caches filled with other data first, as after the call's idle wait.
// The counters are per second of call: cpu_percent of one core, us_per_block. Beside them,
// what opening and finishing a recording costs once per call.

#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/codec/alaw.h"
#include "audio/codec/lame_interface.h"
#include "audio/recorder/alaw_mix_stream.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace korvane;

constexpr int kRate = 8000;
constexpr int kBlockBytes = 160;  // 20 ms of A-law
constexpr int kCallBlocks = 100;  // two seconds of call
constexpr double kCallSeconds = kCallBlocks * kBlockBytes / double{kRate};

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Speech-like A-law of one direction: two tones and a little noise, different per side.
std::vector<std::uint8_t> sideVoice(int side) {
    std::vector<std::int16_t> pcm(kCallBlocks * kBlockBytes);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i);
        pcm[i] = static_cast<std::int16_t>(7000 * std::sin(t * 0.07 * side) +
                                           2500 * std::sin(t * 0.91 / side) +
                                           static_cast<double>((i * 7919 * side) % 601) - 300);
    }
    std::vector<std::uint8_t> alaw(pcm.size());
    PcmToAlaw(pcm.data(), static_cast<int>(2 * pcm.size()), alaw.data());
    return alaw;
}

// Fills the core's first and second level caches with other data, as the wait between two
// blocks of a call does.
void evictCaches() {
    static std::vector<std::uint8_t> other(8 << 20);
    for (std::size_t i = 0; i < other.size(); i += 64) {
        other[i] = static_cast<std::uint8_t>(other[i] + 1);
    }
    benchmark::ClobberMemory();
}

enum class Caches { Warm, Cold };

// Runs `block(b)` for the blocks of two seconds of call, timing only the blocks; `begin`
// and `end` open and finish what is measured, untimed.
void runCall(benchmark::State& state, Caches caches, const std::function<void()>& begin,
             const std::function<void(int)>& block, const std::function<void()>& end) {
    double cpu = 0;
    for (auto _ : state) {
        begin();
        double spent = 0;
        for (int b = 0; b < kCallBlocks; ++b) {
            if (caches == Caches::Cold) {
                evictCaches();
            }
            const double before = threadCpuSeconds();
            block(b);
            spent += threadCpuSeconds() - before;
        }
        end();
        state.SetIterationTime(spent);
        cpu += spent;
    }
    const double callSeconds = kCallSeconds * static_cast<double>(state.iterations());
    state.counters["cpu_percent"] = cpu * 100 / callSeconds;
    state.counters["us_per_block"] =
        cpu * 1e6 / (kCallBlocks * static_cast<double>(state.iterations()));
}

// The recorder as a call feeds it: each 20 ms, the block received (side 1), then the block
// sent (side 2).
void recordBothSides(benchmark::State& state, bool mp3, Caches caches) {
    if (mp3 && !LameEncoderAvailable()) {
        state.SkipWithError("the MP3 encoder (libmp3lame.so.0) is not installed");
        return;
    }
    const testing::TempFolder folder;
    const std::vector<std::uint8_t> side1 = sideVoice(1);
    const std::vector<std::uint8_t> side2 = sideVoice(2);
    std::unique_ptr<TAlawMixStream> recorder;
    runCall(
        state, caches,
        [&] {
            recorder = std::make_unique<TAlawMixStream>(folder.file(mp3 ? "call.mp3" : "call.wav"),
                                                        mp3, TAlawMixStream::kModeStereo);
        },
        [&](int b) {
            const std::size_t at = static_cast<std::size_t>(b) * kBlockBytes;
            recorder->WriteSide(1, side1.data() + at, kBlockBytes);
            recorder->WriteSide(2, side2.data() + at, kBlockBytes);
        },
        [&] {
            recorder->Close();
            recorder.reset();
        });
}

void BM_RecordBothSidesMp3(benchmark::State& state, Caches caches) {
    recordBothSides(state, true, caches);
}
BENCHMARK_CAPTURE(BM_RecordBothSidesMp3, cold, Caches::Cold)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordBothSidesMp3, warm, Caches::Warm)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RecordBothSidesWav(benchmark::State& state, Caches caches) {
    recordBothSides(state, false, caches);
}
BENCHMARK_CAPTURE(BM_RecordBothSidesWav, cold, Caches::Cold)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordBothSidesWav, warm, Caches::Warm)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The encoder alone at the recorder's settings (8 kHz 16-bit stereo in, stereo at 24 kbit/s
// out, CRC on, the normal preset, no VBR), fed the same interleaved PCM in whole frames of
// 576 samples a channel as they fill, its output kept in memory: what the recording cannot
// cost less than.
void BM_Mp3EncoderAlone(benchmark::State& state, Caches caches) {
    TLame_EncDllInterface library;
    if (!library.Load()) {
        state.SkipWithError("the MP3 encoder (libmp3lame.so.0) is not installed");
        return;
    }
    const std::vector<std::uint8_t> side1 = sideVoice(1);
    const std::vector<std::uint8_t> side2 = sideVoice(2);
    std::vector<std::int16_t> stereo(2 * side1.size());
    for (std::size_t i = 0; i < side1.size(); ++i) {
        stereo[2 * i] = AlawToPcmSample(side1[i]);
        stereo[2 * i + 1] = AlawToPcmSample(side2[i]);
    }
    TBeConfig config;
    config.dwSampleRate = kRate;
    config.nMode = BE_MP3_MODE_STEREO;
    config.dwBitrate = 24;
    config.dwMaxBitrate = 320;
    config.nPreset = LQP_NORMAL_QUALITY;
    config.bCRC = 1;
    config.nVBRQuality = 4;
    HBE_STREAM stream = 0;
    std::uint32_t chunk = 0;  // 16-bit values per chunk, both channels
    std::uint32_t room = 0;
    std::vector<std::uint8_t> output;
    std::size_t fed = 0;  // values handed to the encoder in this call so far
    runCall(
        state, caches,
        [&] {
            library.InitStream(config, chunk, room, stream);
            output.assign(room, 0);
            fed = 0;
        },
        [&](int b) {
            const std::size_t filled = static_cast<std::size_t>(b + 1) * kBlockBytes * 2;
            while (filled - fed >= chunk) {
                std::uint32_t bytes = 0;
                library.EncodeChunk(stream, chunk, stereo.data() + fed, output.data(), bytes);
                benchmark::DoNotOptimize(bytes);
                fed += chunk;
            }
        },
        [&] {
            std::uint32_t bytes = 0;
            library.DeinitStream(stream, output.data(), bytes);
            library.CloseStream(stream);
        });
}
BENCHMARK_CAPTURE(BM_Mp3EncoderAlone, cold, Caches::Cold)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mp3EncoderAlone, warm, Caches::Warm)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Opening an MP3 recording and finishing it without audio: what each recorded call pays
// once, beside its seconds.
void BM_Mp3RecordingOpenAndClose(benchmark::State& state) {
    if (!LameEncoderAvailable()) {
        state.SkipWithError("the MP3 encoder (libmp3lame.so.0) is not installed");
        return;
    }
    const testing::TempFolder folder;
    for (auto _ : state) {
        TAlawMixStream recorder(folder.file("call.mp3"), true, TAlawMixStream::kModeStereo);
        recorder.Close();
    }
}
BENCHMARK(BM_Mp3RecordingOpenAndClose)->Unit(benchmark::kMicrosecond);
}  // namespace
