#pragma once
// Mixing two sources into a third buffer, element by element.

#include <cstdint>

namespace korvane {

// count unsigned 8-bit samples: (a + b) / 2.
void MixPcm8Average(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* dest, int count);

// byteCount / 2 signed 16-bit samples: (a + b) / 2, the quotient truncated toward zero.
void MixPcm16Average(const std::int16_t* a, const std::int16_t* b, std::int16_t* dest,
                     int byteCount);

// byteCount / 2 signed 16-bit samples: a + b limited to -32768..32767.
void MixPcm16Saturate(const std::int16_t* a, const std::int16_t* b, std::int16_t* dest,
                      int byteCount);

}  // namespace korvane
