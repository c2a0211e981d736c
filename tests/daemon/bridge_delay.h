// What a person on the telephone hears, and when: a virtual microphone that speaks a
// pseudo-random noise whose every sample is known by its index, and a virtual speaker that
// keeps each block it plays with the time it played it. A party that sends back what it
// hears turns the noise into an echo at the speaker; matching each speaker block against
// the noise by cross-correlation finds which microphone samples it carries, and the time
// between the microphone giving them and the speaker playing them back is the delay the
// sound bridge and the line add, measured from the signal itself.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/sound/virtual/sample_io.h"
#include "platform/sound/virtual/virtual_backend.h"

namespace korvane::test {

using SteadyTime = std::chrono::steady_clock::time_point;

// 16-bit mono noise of two levels, the same for the same index.
class NoiseMicrophone : public platform::sound::SampleSource {
  public:
    static constexpr std::int16_t kLevel = 8000;

    static std::int16_t sample(std::uint64_t index) {
        std::uint64_t z = index + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return (z & 1) != 0 ? kLevel : static_cast<std::int16_t>(-kLevel);
    }
    // When the sample of `index` was given, if it was.
    std::optional<SteadyTime> timeOf(std::uint64_t index) const {
        std::lock_guard lock(mutex_);
        for (const Read& read : reads_) {
            if (index >= read.first && index < read.first + read.count) {
                return read.at;
            }
        }
        return std::nullopt;
    }
    // The first index not given yet by `time`.
    std::uint64_t indexAt(SteadyTime time) const {
        std::lock_guard lock(mutex_);
        std::uint64_t next = 0;
        for (const Read& read : reads_) {
            if (read.at <= time) {
                next = read.first + read.count;
            }
        }
        return next;
    }

  protected:
    void produce(std::uint8_t* data, std::size_t size,
                 const platform::sound::WaveFormat& format) override {
        const std::size_t frames = format.blockAlign != 0 ? size / format.blockAlign : 0;
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < frames; ++i) {
            const std::int16_t value = sample(next_ + i);
            std::memcpy(data + i * format.blockAlign, &value, sizeof value);
        }
        reads_.push_back({std::chrono::steady_clock::now(), next_, frames});
        next_ += frames;
    }

  private:
    struct Read {
        SteadyTime at;
        std::uint64_t first;
        std::uint64_t count;
    };
    mutable std::mutex mutex_;
    std::vector<Read> reads_;
    std::uint64_t next_ = 0;
};

// Keeps every block played (16-bit mono samples) with the time it was played.
class TimedSpeaker : public platform::sound::SampleSink {
  public:
    struct Block {
        SteadyTime at;
        std::vector<std::int16_t> samples;
    };
    void write(const std::uint8_t* data, std::size_t size) override {
        Block block{std::chrono::steady_clock::now(), std::vector<std::int16_t>(size / 2)};
        std::memcpy(block.samples.data(), data, block.samples.size() * 2);
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
    }
    std::vector<Block> blocks() const {
        std::lock_guard lock(mutex_);
        return blocks_;
    }
    std::optional<SteadyTime> firstAt() const {
        std::lock_guard lock(mutex_);
        if (blocks_.empty()) {
            return std::nullopt;
        }
        return blocks_.front().at;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        blocks_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Block> blocks_;
};

// A virtual sound card of one speaker and one microphone, paced in real time.
inline std::shared_ptr<platform::sound::VirtualWaveBackend> virtualCard(
    std::shared_ptr<TimedSpeaker> speaker, std::shared_ptr<platform::sound::SampleSource> mic) {
    platform::sound::VirtualWaveConfig config =
        platform::sound::VirtualWaveBackend::defaultConfig();
    config.playback[0].sink = std::move(speaker);
    config.capture[0].source = std::move(mic);
    return std::make_shared<platform::sound::VirtualWaveBackend>(std::move(config));
}

// The delays (ms) from the microphone's noise to its echo, one per speaker block from
// `since` on that carries the echo clearly (normalised correlation above 0.8); at most
// `maxBlocks` blocks, spread over the time. Each block is searched for among the samples
// the microphone gave in the `window` before it played.
inline std::vector<double> echoDelaysMs(
    const NoiseMicrophone& mic, const TimedSpeaker& speaker, SteadyTime since,
    std::size_t maxBlocks = 12,
    std::chrono::milliseconds window = std::chrono::milliseconds(2000)) {
    std::vector<TimedSpeaker::Block> blocks;
    for (auto& block : speaker.blocks()) {
        if (block.at >= since && block.samples.size() >= 64) {
            blocks.push_back(std::move(block));
        }
    }
    const std::size_t step =
        std::max<std::size_t>(1, blocks.size() / std::max<std::size_t>(maxBlocks, 1));
    std::vector<double> delays;
    for (std::size_t b = 0; b < blocks.size(); b += step) {
        const TimedSpeaker::Block& block = blocks[b];
        const std::size_t n = block.samples.size();
        double energy = 0;
        for (const std::int16_t v : block.samples) {
            energy += double(v) * v;
        }
        if (energy <= 0) {
            continue;
        }
        const std::uint64_t last = mic.indexAt(block.at);
        const std::uint64_t first = mic.indexAt(block.at - window);
        if (last < first + n) {
            continue;
        }
        const double noiseNorm = std::sqrt(double(n)) * NoiseMicrophone::kLevel;
        std::vector<int> noise(static_cast<std::size_t>(last - first));
        for (std::size_t i = 0; i < noise.size(); ++i) {
            noise[i] = NoiseMicrophone::sample(first + i) > 0 ? 1 : -1;
        }
        double best = 0;
        std::uint64_t bestAt = 0;
        for (std::uint64_t m = first; m + n <= last; ++m) {
            const int* at = noise.data() + (m - first);
            std::int64_t sum = 0;
            for (std::size_t i = 0; i < n; ++i) {
                sum += std::int64_t{block.samples[i]} * at[i];
            }
            if (double(sum) * NoiseMicrophone::kLevel > best) {
                best = double(sum) * NoiseMicrophone::kLevel;
                bestAt = m;
            }
        }
        if (best / (std::sqrt(energy) * noiseNorm) < 0.8) {
            continue;
        }
        if (const auto given = mic.timeOf(bestAt + n - 1)) {
            delays.push_back(std::chrono::duration<double, std::milli>(block.at - *given).count());
        }
    }
    return delays;
}

inline double medianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace korvane::test
