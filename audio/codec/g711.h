#pragma once
// Standard ITU-T G.711 decoding, for A-law and mu-law data inside WAV files (format tags 6
// and 7). The B channel's own A-law convention is in alaw.h.

#include <cstdint>

namespace korvane {

std::int16_t G711AlawToLinear(std::uint8_t octet);
std::int16_t G711MulawToLinear(std::uint8_t octet);

}  // namespace korvane
