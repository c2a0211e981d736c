#pragma once
// Voice on the simulated B channel: G.711 A-law, 8000 bytes a second, each byte with its bit
// order reversed, as CAPI controllers deliver transparent B-channel data.

#include <cstdint>

namespace isdnsim {

std::uint8_t linearToLine(std::int16_t sample);
std::int16_t lineToLinear(std::uint8_t byte);

// What the network sends when nobody speaks (linear 0).
inline constexpr std::uint8_t kLineSilence = 0xAB;

}  // namespace isdnsim
