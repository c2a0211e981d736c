/*
 * Wraps one FormatConverter as a stream that is opened, fed and closed, with int lengths outside
 * and size_t inside. The converter pointer is the whole open state: Open creates it, Close drops
 * it, and the other calls test it first. CanConvert asks the same plan as Open but leaves the
 * stream alone.
 */
#include "audio/codec/acm.h"

#include <algorithm>
#include <climits>

namespace korvane {
namespace {

int clampToInt(std::size_t v) {
    return static_cast<int>(std::min<std::size_t>(v, INT_MAX));
}

}  // namespace

TAudioCompressionManager::TAudioCompressionManager() = default;

TAudioCompressionManager::~TAudioCompressionManager() {
    Close();
}

bool TAudioCompressionManager::CanConvert(const WaveFormatEx& source, const WaveFormatEx& dest,
                                          bool& realTime) const {
    // On a refusal realTime keeps the value the caller gave it.
    if (!FormatConverter::plan(source, dest)) {
        return false;
    }
    realTime = true;
    return true;
}

bool TAudioCompressionManager::Open(const WaveFormatEx& source, const WaveFormatEx& dest) {
    // The old stream goes before the new formats are checked, so a failed Open leaves nothing
    // open, while source_ and dest_ still hold the earlier formats.
    Close();
    const std::optional<FormatConverter::Plan> plan = FormatConverter::plan(source, dest);
    if (!plan) {
        return false;
    }
    converter_ = std::make_unique<FormatConverter>(*plan);
    source_ = source;
    dest_ = dest;
    return true;
}

void TAudioCompressionManager::Close() {
    converter_.reset();
}

void TAudioCompressionManager::Convert(const std::uint8_t* source, int sourceLength,
                                       std::uint8_t* dest, int destLength, int& sourceUsed,
                                       int& destUsed, bool endOfInput) {
    sourceUsed = 0;
    destUsed = 0;
    // Negative lengths must stop here, because the casts below would turn them into huge sizes.
    if (!converter_ || sourceLength < 0 || destLength < 0) {
        return;
    }
    const FormatConverter::Result result =
        converter_->convert(source, static_cast<std::size_t>(sourceLength), dest,
                            static_cast<std::size_t>(destLength), endOfInput);
    sourceUsed = static_cast<int>(result.sourceUsed);
    destUsed = static_cast<int>(result.destUsed);
}

int TAudioCompressionManager::SourceSize(int destBytes) const {
    if (!converter_ || destBytes <= 0) {
        return 0;
    }
    return clampToInt(converter_->sourceSize(static_cast<std::size_t>(destBytes)));
}

int TAudioCompressionManager::DestSize(int sourceBytes) const {
    if (!converter_ || sourceBytes <= 0) {
        return 0;
    }
    // Output can be larger than the input, so the result may exceed an int and is capped at
    // INT_MAX.
    return clampToInt(converter_->destSize(static_cast<std::size_t>(sourceBytes)));
}

void TAudioCompressionManager::Reset() {
    if (converter_) {
        converter_->reset();
    }
}

}  // namespace korvane
