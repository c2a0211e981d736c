// kvaudio alaw2wav on an hour of A-law (28.8 MB) against sox making the same WAV file: each
// iteration is a fresh process of each, from launch to its end; the output goes to a
// temporary folder. The B channel's A-law has its bits in reverse order (sox -X); the two
// decoders' tables differ, so only the length of what they make is compared, once before
// the timing.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

constexpr std::size_t kHourOfAlaw = 8000 * 3600;

class HourOfAlaw {
  public:
    HourOfAlaw() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvane-bench-alaw-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        std::vector<char> alaw(kHourOfAlaw);
        std::mt19937 random(5);
        for (char& byte : alaw) {
            byte = static_cast<char>(random());
        }
        std::ofstream(input(), std::ios::binary).write(alaw.data(), std::ssize(alaw));
    }
    ~HourOfAlaw() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    HourOfAlaw(const HourOfAlaw&) = delete;
    HourOfAlaw& operator=(const HourOfAlaw&) = delete;

    std::string input() const { return (folder_ / "hour.al").string(); }
    std::string output(const char* name) const { return (folder_ / name).string(); }

  private:
    std::filesystem::path folder_;
};

const HourOfAlaw& hour() {
    static const HourOfAlaw made;
    return made;
}

// Runs the program to its end; its exit status.
int run(const std::vector<std::string>& args) {
    korvane::testing::ChildProcess program(args, {});
    return program.started() ? program.wait() : -1;
}

std::vector<std::string> kvaudio(const std::string& output) {
    return {std::string(KORVANE_BIN_DIR) + "/kvaudio", "alaw2wav", hour().input(), output};
}
std::vector<std::string> sox(const std::string& output) {
    return {"/usr/bin/sox",
            "-t",
            "al",
            "-X",
            "-r",
            "8000",
            "-c",
            "1",
            hour().input(),
            "-b",
            "16",
            "-e",
            "signed-integer",
            output};
}

// The file holds an hour of 16-bit samples after a header of at most 64 bytes.
bool holdsTheHour(const std::string& wav) {
    std::error_code error;
    const auto size = std::filesystem::file_size(wav, error);
    return !error && size >= 2 * kHourOfAlaw && size <= 2 * kHourOfAlaw + 64;
}

// The processor time (user and system) of the children that ended so far.
double childrenSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void timeRuns(benchmark::State& state,
              std::vector<std::string> (*program)(const std::string& output), const char* name) {
    const std::string output = hour().output(name);
    const double cpuBefore = childrenSeconds();
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const int status = run(program(output));
        const auto end = std::chrono::steady_clock::now();
        if (status != 0) {
            state.SkipWithError("the conversion failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kHourOfAlaw));
    // The conversions' own processor time: what the machine's other load does not stretch.
    state.counters["process_cpu_ms"] =
        1000.0 * (childrenSeconds() - cpuBefore) /
        static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

void BM_KvaudioAlawToWavHour(benchmark::State& state) {
    static const bool made = [] {
        const std::string mine = hour().output("check-kvaudio.wav");
        const std::string theirs = hour().output("check-sox.wav");
        return run(kvaudio(mine)) == 0 && run(sox(theirs)) == 0 && holdsTheHour(mine) &&
               holdsTheHour(theirs);
    }();
    if (!made) {
        state.SkipWithError("kvaudio alaw2wav or sox did not make an hour of samples");
        return;
    }
    timeRuns(state, kvaudio, "kvaudio.wav");
}

void BM_SoxAlawToWavHour(benchmark::State& state) {
    if (::access("/usr/bin/sox", X_OK) != 0) {
        state.SkipWithError("sox is not installed (scripts/install-deps)");
        return;
    }
    timeRuns(state, sox, "sox.wav");
}

BENCHMARK(BM_SoxAlawToWavHour)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_KvaudioAlawToWavHour)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace
