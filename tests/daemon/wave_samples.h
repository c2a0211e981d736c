// Small sound files for the daemon's tests: sine tones as 8 kHz 16-bit mono samples and as
// the bytes of a wave file; what a virtual sound device wrote, read back.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvane::test {

inline std::vector<std::int16_t> sine(double hz, int count, double amplitude) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        out[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * hz * i / 8000.0));
    }
    return out;
}

// 8 kHz mono 16-bit PCM as a wave file.
inline std::string waveFile(const std::vector<std::int16_t>& samples) {
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string data(reinterpret_cast<const char*>(samples.data()), bytes);
    return "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
           u32(16000) + u16(2) + u16(16) + "data" + u32(bytes) + data;
}

// The whole file as bytes (empty when it cannot be read).
inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The last `samples` of 16-bit PCM bytes (fewer when there are fewer).
inline std::vector<std::int16_t> pcmTail(const std::string& bytes, std::size_t samples) {
    const std::size_t have = bytes.size() / 2;
    const std::size_t take = std::min(have, samples);
    std::vector<std::int16_t> out(take);
    std::memcpy(out.data(), bytes.data() + (have - take) * 2, take * 2);
    return out;
}

}  // namespace korvane::test
