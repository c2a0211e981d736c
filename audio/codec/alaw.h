#pragma once
// A-law bytes of the B channel and 16-bit PCM samples, converted by table lookup.
//
// The line convention is not the textbook G.711 octet: the byte is bit-reversed against it,
// its sign bit is 1 for negative samples, and the quantizer levels and decoded values are
// the ones of the tables in alaw.cpp. PCM 0 encodes as 0x2A. A-law inside WAV files is
// standard G.711 and lives in g711.h; the two never share code.

#include <cstdint>

namespace korvane {

// The line byte of sample 0: what a silent B channel carries.
inline constexpr std::uint8_t kAlawSilence = 0x2A;

std::int16_t AlawToPcmSample(std::uint8_t alaw);
std::uint8_t PcmToAlawSample(std::int16_t sample);

// count A-law bytes to count samples (dest receives 2 x count bytes); count <= 0 does nothing.
void AlawToPcm(const std::uint8_t* source, int count, std::int16_t* dest);
// count bytes of each of two A-law streams to count interleaved sample pairs (left, right,
// left, ...; dest receives 4 x count bytes); count <= 0 does nothing.
void AlawPairsToPcm(const std::uint8_t* left, const std::uint8_t* right, int count,
                    std::int16_t* dest);

// byteCount is a number of PCM bytes: byteCount / 2 samples become as many A-law bytes.
// An odd last byte is ignored; byteCount <= 1 writes nothing.
void PcmToAlaw(const std::int16_t* source, int byteCount, std::uint8_t* dest);

// Fills count bytes with the encoding of sample 0.
void FillAlawSilence(std::uint8_t* dest, int count);

// The encoding table is built by the compiler; kept for callers that prepare it at start-up.
inline void BuildPcmToAlawTable() {}

}  // namespace korvane
