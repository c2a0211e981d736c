/*
 * Converts audio in blocks: source bytes are decoded to floats, brought to the destination's
 * channel count, resampled if the rates differ, and encoded. plan decides whether a pair of
 * formats is possible, and the constructor relies on that decision when it sizes the buffers.
 * convert then takes one of two paths that share decodeAndMix. Only the resampling path carries
 * state from one call to the next, which is what reset clears.
 */
#include "audio/codec/format_converter.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// Frames handled per step, which bounds the scratch buffers.
constexpr std::size_t kStepFrames = 4096;

}  // namespace

std::optional<FormatConverter::Plan> FormatConverter::plan(const WaveFormatEx& source,
                                                           const WaveFormatEx& dest) {
    const std::optional<SampleLayout> from = DescribeWaveFormat(source);
    const std::optional<SampleLayout> to = DescribeWaveFormat(dest);
    if (!from || !to || !IsWritableLayout(*to)) {
        return std::nullopt;
    }
    // Stereo to mono and mono to stereo pass; 2 to 4 channels does not, as there is no rule for
    // mixing between two different multichannel layouts.
    const bool channelsFit =
        from->channels == to->channels || to->channels == 1 || from->channels == 1;
    const double ratio = static_cast<double>(to->rate) / from->rate;
    if (!channelsFit || (to->rate != from->rate && !Resampler::ratioSupported(ratio))) {
        return std::nullopt;
    }
    return Plan{*from, *to};
}

FormatConverter::FormatConverter(const Plan& plan)
    : plan_(plan), ratio_(static_cast<double>(plan.dest.rate) / plan.source.rate) {
    // A null resampler_ stands for equal rates, and convert, destSize and reset choose their
    // behaviour by it.
    if (plan.dest.rate != plan.source.rate) {
        resampler_ = std::make_unique<Resampler>(plan.dest.channels, ratio_);
    }
    // Sizes count samples, not frames: a stereo side needs 8192 floats for 4096 frames.
    decoded_.resize(kStepFrames * plan.source.channels);
    mixed_.resize(kStepFrames * plan.dest.channels);
    if (resampler_) {
        resampled_.resize(kStepFrames * plan.dest.channels);
    }
}

void FormatConverter::decodeAndMix(const std::uint8_t* source, std::size_t frames) {
    const int in = plan_.source.channels;
    const int out = plan_.dest.channels;
    if (in == out) {
        DecodeFrames(plan_.source, source, frames, mixed_.data());
        return;
    }
    DecodeFrames(plan_.source, source, frames, decoded_.data());
    for (std::size_t f = 0; f < frames; ++f) {
        const float* frame = decoded_.data() + f * in;
        float* target = mixed_.data() + f * out;
        if (out == 1) {
            float sum = 0;
            for (int c = 0; c < in; ++c) {
                sum += frame[c];
            }
            // The mean keeps the mix within the range of its inputs: 0.5 and 1.0 give 0.75, where
            // a plain sum would give 1.5.
            target[0] = sum / static_cast<float>(in);
        } else {
            // The channel counts differ and out is not 1, so plan guarantees a mono source and
            // frame[0] is its whole frame.
            std::fill_n(target, out, frame[0]);
        }
    }
}

FormatConverter::Result FormatConverter::convertSameRate(const std::uint8_t* source,
                                                         std::size_t sourceFrames,
                                                         std::uint8_t* dest,
                                                         std::size_t destFrames) {
    Result result;
    std::size_t remaining = std::min(sourceFrames, destFrames);
    while (remaining > 0) {
        // 10000 frames go through as 4096, 4096 and 1808, so mixed_ is never overrun.
        const std::size_t n = std::min(remaining, kStepFrames);
        decodeAndMix(source + result.sourceUsed, n);
        EncodeFrames(plan_.dest, mixed_.data(), n, dest + result.destUsed);
        result.sourceUsed += n * plan_.source.frameBytes;
        result.destUsed += n * plan_.dest.frameBytes;
        remaining -= n;
    }
    return result;
}

FormatConverter::Result FormatConverter::convertResampled(const std::uint8_t* source,
                                                          std::size_t sourceFrames,
                                                          std::uint8_t* dest,
                                                          std::size_t destFrames, bool endOfInput) {
    Result result;
    std::size_t usedFrames = 0;
    std::size_t madeFrames = 0;
    // Runs on after the source is used up, with inFrames at 0, so that the resampler can still
    // hand out frames it holds.
    while (madeFrames < destFrames) {
        const std::size_t inFrames = std::min(sourceFrames - usedFrames, kStepFrames);
        const std::size_t outFrames = std::min(destFrames - madeFrames, kStepFrames);
        // Frames the resampler did not take are decoded again on the next pass, because the offset
        // follows usedFrames and not the frames offered.
        decodeAndMix(source + usedFrames * plan_.source.frameBytes, inFrames);
        // Set only for the block that reaches the end of the source. An empty source with
        // endOfInput also qualifies, which lets repeated calls drain the resampler.
        const bool last = endOfInput && usedFrames + inFrames == sourceFrames;
        const Resampler::Result step =
            resampler_->process(mixed_.data(), static_cast<long>(inFrames), resampled_.data(),
                                static_cast<long>(outFrames), last);
        EncodeFrames(plan_.dest, resampled_.data(), static_cast<std::size_t>(step.generated),
                     dest + madeFrames * plan_.dest.frameBytes);
        usedFrames += static_cast<std::size_t>(step.used);
        madeFrames += static_cast<std::size_t>(step.generated);
        // No progress means the resampler wants more input than this call has; without the break
        // the loop would never end.
        if (step.used == 0 && step.generated == 0) {
            break;
        }
    }
    result.sourceUsed = usedFrames * plan_.source.frameBytes;
    result.destUsed = madeFrames * plan_.dest.frameBytes;
    return result;
}

FormatConverter::Result FormatConverter::convert(const std::uint8_t* source,
                                                 std::size_t sourceLength, std::uint8_t* dest,
                                                 std::size_t destLength, bool endOfInput) {
    // Bytes of an incomplete frame are left out of sourceUsed, so the caller must offer them
    // again: 10 bytes of 4-byte frames use 8.
    const std::size_t sourceFrames = sourceLength / plan_.source.frameBytes;
    const std::size_t destFrames = destLength / plan_.dest.frameBytes;
    if (resampler_) {
        return convertResampled(source, sourceFrames, dest, destFrames, endOfInput);
    }
    return convertSameRate(source, sourceFrames, dest, destFrames);
}

std::size_t FormatConverter::sourceSize(std::size_t destBytes) const {
    const double destFrames = static_cast<double>(destBytes / plan_.dest.frameBytes);
    // Rounded up so the input suffices: from 8000 to 44100 Hz, 1000 output frames need 181.4,
    // hence 182.
    return static_cast<std::size_t>(std::ceil(destFrames / ratio_)) * plan_.source.frameBytes;
}

std::size_t FormatConverter::destSize(std::size_t sourceBytes) const {
    const double sourceFrames = static_cast<double>(sourceBytes / plan_.source.frameBytes);
    // Room for frames released late by the resampler: 1000 frames from 8000 to 44100 Hz give 5513
    // + 64 = 5577.
    const std::size_t slack = resampler_ ? 64 : 0;
    return (static_cast<std::size_t>(std::ceil(sourceFrames * ratio_)) + slack) *
           plan_.dest.frameBytes;
}

void FormatConverter::reset() {
    if (resampler_) {
        resampler_->reset();
    }
}

}  // namespace korvane
