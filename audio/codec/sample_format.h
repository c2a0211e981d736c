#pragma once
// How the samples of a wave format are laid out, and their decoding to and encoding from
// floating-point frames (full scale = 1.0), the common ground of every conversion.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "audio/wave_format.h"

namespace korvane {

enum class SampleEncoding {
    kUnsigned8,
    kSigned16,
    kSigned24,
    kSigned32,
    kFloat32,
    kFloat64,
    kG711Alaw,
    kG711Mulaw,
};

struct SampleLayout {
    SampleEncoding encoding = SampleEncoding::kSigned16;
    int channels = 1;
    int bytesPerSample = 2;
    int frameBytes = 2;  // channels x bytesPerSample, the format's block align
    std::uint32_t rate = 8000;
};

// Highest channel count and sample rate the conversion layer takes.
inline constexpr int kMaxChannels = 64;
inline constexpr std::uint32_t kMaxSampleRate = 768000;

// The layout of a format the conversion layer can read: PCM of 8, 16, 24 or 32 bits, IEEE
// float of 32 or 64 bits, WAVE_FORMAT_EXTENSIBLE with a PCM or float sub-format, G.711
// A-law and mu-law. nullopt for anything else or for inconsistent fields.
std::optional<SampleLayout> DescribeWaveFormat(const WaveFormatEx& format);

// True for the layouts the conversion layer can also write (PCM and float, not G.711).
bool IsWritableLayout(const SampleLayout& layout);

// frames x channels interleaved values.
void DecodeFrames(const SampleLayout& layout, const std::uint8_t* source, std::size_t frames,
                  float* dest);
void EncodeFrames(const SampleLayout& layout, const float* source, std::size_t frames,
                  std::uint8_t* dest);

}  // namespace korvane
