/*
 * Sizes, compares and codes wave format records. Encoder and decoder walk the fields in the same
 * order, so a change to one must be matched in the other. Comparison goes through the encoder, so
 * it sees just what would be stored. The decoder fills a local record and hands it over at the
 * end, which keeps the caller's record intact on failure.
 */
#include "audio/wave_format.h"

#include <algorithm>

#include "platform/base/bytes.h"

namespace korvane {

std::size_t WaveFormatSize(const WaveFormatEx& format) {
    return kWaveFormatHeadSize + format.cbSize;
}

// Bytes in extra beyond cbSize do not count, since the encoder leaves them out.
bool SameWaveFormat(const WaveFormatEx& a, const WaveFormatEx& b) {
    return EncodeWaveFormat(a) == EncodeWaveFormat(b);
}

std::vector<std::uint8_t> EncodeWaveFormat(const WaveFormatEx& format) {
    const std::size_t extra = std::min<std::size_t>(format.cbSize, kWaveFormatMaxExtra);
    ByteWriter out;
    out.u16(format.wFormatTag)
        .u16(format.nChannels)
        .u32(format.nSamplesPerSec)
        .u32(format.nAvgBytesPerSec)
        .u16(format.nBlockAlign)
        .u16(format.wBitsPerSample)
        .u16(static_cast<std::uint16_t>(extra))
        .bytes(std::span(format.extra.data(), extra));
    return out.take();
}

bool DecodeWaveFormat(const std::uint8_t* chunk, std::size_t size, WaveFormatEx& format) {
    if (size < 16) {
        return false;
    }
    ByteReader in(std::span(chunk, size), "wave format");
    WaveFormatEx f;
    f.wFormatTag = in.u16();
    f.nChannels = in.u16();
    f.nSamplesPerSec = in.u32();
    f.nAvgBytesPerSec = in.u32();
    f.nBlockAlign = in.u16();
    f.wBitsPerSample = in.u16();
    if (in.canRead(2)) {
        f.cbSize = in.u16();
        // The limit is 256 - 18 = 238, the length of the extra array, so this check must come
        // before the copy.
        if (!in.canRead(f.cbSize) || f.cbSize > kWaveFormatMaxExtra) {
            return false;
        }
        const auto extra = in.bytes(f.cbSize);
        std::copy(extra.begin(), extra.end(), f.extra.begin());
    }
    format = f;
    return true;
}

}  // namespace korvane
