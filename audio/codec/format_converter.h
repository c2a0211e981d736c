#pragma once
// Conversion of a stream of audio bytes from one wave format to another: sample decoding,
// channel mixing, rate conversion and sample encoding. It stands where a codec stream of
// the Windows Audio Compression Manager stood.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/codec/resampler.h"
#include "audio/codec/sample_format.h"
#include "audio/wave_format.h"

namespace korvane {

class FormatConverter {
  public:
    // The pair of layouts a conversion from source to dest uses, or nullopt when it is not
    // possible: the source must be readable, the destination writable, the channels either
    // equal, mixed down to one or one spread to many, and the rate ratio within 1/256..256.
    struct Plan {
        SampleLayout source;
        SampleLayout dest;
    };
    static std::optional<Plan> plan(const WaveFormatEx& source, const WaveFormatEx& dest);

    explicit FormatConverter(const Plan& plan);

    // Converts whole source frames into whole destination frames, as many as dest can take.
    // With endOfInput the rate converter releases the frames it still holds; keep calling
    // until nothing is produced.
    struct Result {
        std::size_t sourceUsed = 0;
        std::size_t destUsed = 0;
    };
    Result convert(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* dest,
                   std::size_t destLength, bool endOfInput);

    // Source bytes needed for destBytes of output, and output bytes that sourceBytes give
    // (the rate converter may release a few frames more than that).
    std::size_t sourceSize(std::size_t destBytes) const;
    std::size_t destSize(std::size_t sourceBytes) const;

    // Forgets what the rate converter holds, for a fresh start of the same stream.
    void reset();

  private:
    void decodeAndMix(const std::uint8_t* source, std::size_t frames);
    Result convertSameRate(const std::uint8_t* source, std::size_t sourceFrames, std::uint8_t* dest,
                           std::size_t destFrames);
    Result convertResampled(const std::uint8_t* source, std::size_t sourceFrames,
                            std::uint8_t* dest, std::size_t destFrames, bool endOfInput);

    Plan plan_;
    double ratio_;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> decoded_;    // source channels
    std::vector<float> mixed_;      // destination channels, source rate
    std::vector<float> resampled_;  // destination channels, destination rate
};

}  // namespace korvane
