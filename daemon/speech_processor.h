// The speech processors of the options (Audio\SpeechProcessor) and the controller's kind of
// audio equipment: which processor a controller carries, and which one is in use.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr std::uint8_t kSpeechProcessorSoundCard = 0;
inline constexpr std::uint8_t kSpeechProcessorTConcept = 1;
inline constexpr std::uint8_t kSpeechProcessorTView = 2;
inline constexpr std::uint8_t kSpeechProcessorDivaPro = 3;
inline constexpr std::uint8_t kSpeechProcessorDivaCT = 4;
inline constexpr std::uint8_t kSpeechProcessorBillion = 5;

// Whether a controller whose audio equipment is of `deviceKind` (the engine's detected kind)
// carries speech processor `processor`. The sound card is always there; the DIVA Pro 1.1 never.
bool SpeechProcessorFound(std::uint8_t processor, std::uint8_t deviceKind);

// The speech processor that carries the calls' voice: the one the options name when the
// controller carries it, else the one the controller carries (a Berkom adapter counts as the
// first Telekom device), and the sound card while the engine works with none of them.
std::uint8_t SpeechProcessorInUse(std::uint8_t stored, std::uint8_t deviceKind);

}  // namespace korvane
