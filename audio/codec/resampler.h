#pragma once
// Sample-rate conversion of interleaved float frames through libsamplerate.

#include <memory>

struct SRC_STATE_tag;

namespace korvane {

class Resampler {
  public:
    // ratio = output rate / input rate, within [1/256, 256] (libsamplerate's range).
    // Throws std::runtime_error when the converter cannot be created.
    Resampler(int channels, double ratio);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    static bool ratioSupported(double ratio);

    struct Result {
        long used = 0;       // input frames consumed
        long generated = 0;  // output frames written
    };
    // Once endOfInput has been passed, later calls drain what the converter still holds.
    Result process(const float* input, long inputFrames, float* output, long outputFrames,
                   bool endOfInput);

    void reset();

  private:
    struct StateDeleter {
        void operator()(SRC_STATE_tag* state) const;
    };
    std::unique_ptr<SRC_STATE_tag, StateDeleter> state_;
    double ratio_;
};

}  // namespace korvane
