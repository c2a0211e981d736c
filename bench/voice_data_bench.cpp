// Voice data: A-law conversion throughput, and the cost of recording one minute of a
// two-sided call through the call recorder to WAV and to MP3.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/codec/alaw.h"
#include "audio/codec/lame_interface.h"
#include "audio/recorder/alaw_mix_stream.h"

namespace {

using namespace korvane;

constexpr int kSamples = 16000;  // two seconds of one direction

std::vector<std::int16_t> speechLikePcm() {
    std::vector<std::int16_t> pcm(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        pcm[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            9000 * std::sin(i * 0.07) + 3000 * std::sin(i * 0.91) + (i * 7919 % 601) - 300);
    }
    return pcm;
}

void BM_AlawEncode(benchmark::State& state) {
    const std::vector<std::int16_t> pcm = speechLikePcm();
    std::vector<std::uint8_t> alaw(kSamples);
    for (auto _ : state) {
        PcmToAlaw(pcm.data(), 2 * kSamples, alaw.data());
        benchmark::DoNotOptimize(alaw.data());
        benchmark::ClobberMemory();
    }
    // Throughput in A-law bytes produced.
    state.SetBytesProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AlawEncode);

void BM_AlawDecode(benchmark::State& state) {
    const std::vector<std::int16_t> pcm = speechLikePcm();
    std::vector<std::uint8_t> alaw(kSamples);
    PcmToAlaw(pcm.data(), 2 * kSamples, alaw.data());
    std::vector<std::int16_t> back(kSamples);
    for (auto _ : state) {
        AlawToPcm(alaw.data(), kSamples, back.data());
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    // Throughput in A-law bytes consumed.
    state.SetBytesProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AlawDecode);

// One minute of a call, 20 ms of each side in turn as the line delivers it, recorded in
// stereo (mode 3) to a file in the temp folder.
void recordOneMinute(benchmark::State& state, bool mp3) {
    if (mp3 && !LameEncoderAvailable()) {
        state.SkipWithError("libmp3lame.so.0 cannot be loaded");
        return;
    }
    std::vector<std::uint8_t> side1(kSamples);
    std::vector<std::uint8_t> side2(kSamples);
    const std::vector<std::int16_t> pcm = speechLikePcm();
    PcmToAlaw(pcm.data(), 2 * kSamples, side1.data());
    PcmToAlaw(pcm.data(), 2 * kSamples, side2.data());
    std::string folder = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("cannot create a temp folder");
        return;
    }
    const std::string file = folder + (mp3 ? "/call.mp3" : "/call.wav");
    constexpr int kBlock = 160;
    constexpr int kBlocksPerMinute = 60 * 8000 / kBlock;
    for (auto _ : state) {
        TAlawMixStream recorder(file, mp3, TAlawMixStream::kModeStereo);
        for (int b = 0; b < kBlocksPerMinute; ++b) {
            const std::size_t at = static_cast<std::size_t>(b * kBlock) % side1.size();
            recorder.WriteSide(1, side1.data() + at, kBlock);
            recorder.WriteSide(2, side2.data() + at, kBlock);
        }
        recorder.Close();
    }
    state.counters["call_seconds_per_cpu_second"] = benchmark::Counter(
        60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(folder);
}

void BM_RecordMinuteToWav(benchmark::State& state) {
    recordOneMinute(state, false);
}
BENCHMARK(BM_RecordMinuteToWav)->Unit(benchmark::kMillisecond);

void BM_RecordMinuteToMp3(benchmark::State& state) {
    recordOneMinute(state, true);
}
BENCHMARK(BM_RecordMinuteToMp3)->Unit(benchmark::kMillisecond);

}  // namespace
