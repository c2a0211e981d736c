/*
 * Combines two equally long PCM buffers sample by sample. Each sum is formed in int, so it cannot
 * wrap before it is halved or limited and narrowed back to the sample type.
 */
#include "audio/codec/pcm_mix.h"

#include <algorithm>

namespace korvane {

void MixPcm8Average(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* dest, int count) {
    for (int i = 0; i < count; ++i) {
        dest[i] = static_cast<std::uint8_t>((a[i] + b[i]) / 2);
    }
}

void MixPcm16Average(const std::int16_t* a, const std::int16_t* b, std::int16_t* dest,
                     int byteCount) {
    const int samples = byteCount / 2;
    for (int i = 0; i < samples; ++i) {
        dest[i] = static_cast<std::int16_t>((a[i] + b[i]) / 2);
    }
}

void MixPcm16Saturate(const std::int16_t* a, const std::int16_t* b, std::int16_t* dest,
                      int byteCount) {
    const int samples = byteCount / 2;
    for (int i = 0; i < samples; ++i) {
        // 30000 + 10000 gives 40000, which is stored as 32767.
        dest[i] = static_cast<std::int16_t>(std::clamp(a[i] + b[i], -32768, 32767));
    }
}

}  // namespace korvane
