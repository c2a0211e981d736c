#pragma once
// The wave format record (WAVEFORMATEX) as files and the sound devices describe audio, the
// shared table of the formats the telephone uses, and its byte coding in "fmt " chunks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

// Format tags the system meets in files and devices.
inline constexpr std::uint16_t kWaveFormatPcm = 0x0001;
inline constexpr std::uint16_t kWaveFormatIeeeFloat = 0x0003;
inline constexpr std::uint16_t kWaveFormatG711Alaw = 0x0006;
inline constexpr std::uint16_t kWaveFormatG711Mulaw = 0x0007;
inline constexpr std::uint16_t kWaveFormatBChannelAlaw = 0xF075;  // B-channel A-law bytes
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// Size of the fixed head of a wave format record, cbSize included.
inline constexpr std::size_t kWaveFormatHeadSize = 18;

// Every format buffer is this large: the largest format the conversion layer handles
// (WAVE_FORMAT_EXTENSIBLE needs 40 bytes) with room for codec extras it passes through.
constexpr int AcmMaxFormatSize() {
    return 256;
}

inline constexpr std::size_t kWaveFormatMaxExtra = AcmMaxFormatSize() - kWaveFormatHeadSize;

struct WaveFormatEx {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;  // number of valid bytes in extra, at most kWaveFormatMaxExtra
    std::array<std::uint8_t, kWaveFormatMaxExtra> extra{};
};

// 18 + cbSize: the bytes the record occupies in a "fmt " chunk.
std::size_t WaveFormatSize(const WaveFormatEx& format);

// True when both records have the same size and equal bytes over it.
bool SameWaveFormat(const WaveFormatEx& a, const WaveFormatEx& b);

// The record as it is stored in a "fmt " chunk: 18 + cbSize bytes, little-endian.
std::vector<std::uint8_t> EncodeWaveFormat(const WaveFormatEx& format);

// Reads the record from "fmt " chunk bytes. A chunk of 16 or 17 bytes has no cbSize field
// (cbSize 0). Returns false, leaving format untouched, when the chunk is shorter than 16
// bytes, when cbSize claims more bytes than the chunk holds, or when it exceeds the buffer.
bool DecodeWaveFormat(const std::uint8_t* chunk, std::size_t size, WaveFormatEx& format);

// A plain PCM record with the derived fields filled in.
constexpr WaveFormatEx PcmWaveFormat(std::uint32_t rate, std::uint16_t bits,
                                     std::uint16_t channels) {
    WaveFormatEx f;
    f.wFormatTag = kWaveFormatPcm;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

namespace detail {
constexpr WaveFormatEx bChannelAlawFormat() {
    WaveFormatEx f;
    f.wFormatTag = kWaveFormatBChannelAlaw;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.nAvgBytesPerSec = 8000;
    f.nBlockAlign = 1;
    f.wBitsPerSample = 8;
    return f;
}
}  // namespace detail

// The shared format table, indexed 0 to 7.
inline constexpr std::array<WaveFormatEx, 8> WaveFormats = {
    WaveFormatEx{},                // 0: no format
    detail::bChannelAlawFormat(),  // 1: B-channel A-law, 8000 Hz mono
    PcmWaveFormat(8000, 16, 1),    // 2
    PcmWaveFormat(11025, 16, 1),   // 3
    PcmWaveFormat(22050, 16, 1),   // 4
    PcmWaveFormat(44100, 16, 1),   // 5
    PcmWaveFormat(8000, 16, 2),    // 6
    PcmWaveFormat(44100, 16, 2),   // 7
};

}  // namespace korvane
