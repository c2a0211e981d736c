/*
 * Wraps one libsamplerate converter, whose state is created in the constructor and freed by the
 * deleter. Every process call runs one block through that state at the ratio fixed at
 * construction. The state carries filter history from block to block, so the blocks of a stream
 * must come in order, with a reset before an unrelated stream.
 */
#include "audio/codec/resampler.h"

#include <samplerate.h>

#include <stdexcept>
#include <string>

namespace korvane {

void Resampler::StateDeleter::operator()(SRC_STATE_tag* state) const {
    src_delete(state);
}

Resampler::Resampler(int channels, double ratio) : ratio_(ratio) {
    int error = 0;
    // Medium quality keeps the voice band clean at a cost well below real time.
    state_.reset(src_new(SRC_SINC_MEDIUM_QUALITY, channels, &error));
    if (!state_) {
        throw std::runtime_error("cannot create the sample-rate converter for " +
                                 std::to_string(channels) + " channels: " + src_strerror(error));
    }
}

Resampler::~Resampler() = default;

bool Resampler::ratioSupported(double ratio) {
    return src_is_valid_ratio(ratio) != 0;
}

Resampler::Result Resampler::process(const float* input, long inputFrames, float* output,
                                     long outputFrames, bool endOfInput) {
    SRC_DATA data{};
    data.data_in = input;
    data.input_frames = inputFrames;
    data.data_out = output;
    data.output_frames = outputFrames;
    data.end_of_input = endOfInput ? 1 : 0;
    data.src_ratio = ratio_;
    // A failed conversion reports zero frames used and generated, so a caller looping until its
    // input is consumed must also stop on no progress.
    if (src_process(state_.get(), &data) != 0) {
        return {};
    }
    return {data.input_frames_used, data.output_frames_gen};
}

void Resampler::reset() {
    src_reset(state_.get());
}

}  // namespace korvane
