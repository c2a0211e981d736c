// Fuzz target: the RIFF WAVE reader and the conversion of whatever sample data it finds
// to the 8 kHz voice format.

#include "audio/file/riff_wave.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/codec/format_converter.h"
#include "audio/file/file_open_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvane::MemoryByteSource source(data, size);
    korvane::WaveDataLayout layout;
    try {
        layout = korvane::ReadWaveHeader(source);
    } catch (const korvane::EFOpenError&) {
        return 0;
    }
    if (layout.dataOffset + layout.dataSize > size) {
        __builtin_trap();  // the reader must never point past its input
    }
    const auto plan = korvane::FormatConverter::plan(layout.format, korvane::WaveFormats[2]);
    if (!plan) {
        return 0;
    }
    korvane::FormatConverter converter(*plan);
    std::vector<std::uint8_t> out(4096);
    const std::uint8_t* in = data + layout.dataOffset;
    std::size_t left = layout.dataSize;
    for (;;) {
        const auto step =
            converter.convert(in, left, out.data(), out.size(),
                              left < static_cast<std::size_t>(plan->source.frameBytes));
        in += step.sourceUsed;
        left -= step.sourceUsed;
        if (step.sourceUsed == 0 && step.destUsed == 0) {
            break;
        }
    }
    return 0;
}
