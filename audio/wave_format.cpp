#include "audio/wave_format.h"

#include <algorithm>

#include "audio/le_bytes.h"

namespace korvane {

std::size_t WaveFormatSize(const WaveFormatEx& format) {
    return kWaveFormatHeadSize + format.cbSize;
}

bool SameWaveFormat(const WaveFormatEx& a, const WaveFormatEx& b) {
    return EncodeWaveFormat(a) == EncodeWaveFormat(b);
}

std::vector<std::uint8_t> EncodeWaveFormat(const WaveFormatEx& format) {
    const std::size_t extra = std::min<std::size_t>(format.cbSize, kWaveFormatMaxExtra);
    std::vector<std::uint8_t> out;
    out.reserve(kWaveFormatHeadSize + extra);
    putLe16(out, format.wFormatTag);
    putLe16(out, format.nChannels);
    putLe32(out, format.nSamplesPerSec);
    putLe32(out, format.nAvgBytesPerSec);
    putLe16(out, format.nBlockAlign);
    putLe16(out, format.wBitsPerSample);
    putLe16(out, static_cast<std::uint16_t>(extra));
    out.insert(out.end(), format.extra.begin(), format.extra.begin() + extra);
    return out;
}

bool DecodeWaveFormat(const std::uint8_t* chunk, std::size_t size, WaveFormatEx& format) {
    if (size < 16) {
        return false;
    }
    WaveFormatEx f;
    f.wFormatTag = getLe16(chunk);
    f.nChannels = getLe16(chunk + 2);
    f.nSamplesPerSec = getLe32(chunk + 4);
    f.nAvgBytesPerSec = getLe32(chunk + 8);
    f.nBlockAlign = getLe16(chunk + 12);
    f.wBitsPerSample = getLe16(chunk + 14);
    if (size >= kWaveFormatHeadSize) {
        f.cbSize = getLe16(chunk + 16);
        if (f.cbSize > size - kWaveFormatHeadSize || f.cbSize > kWaveFormatMaxExtra) {
            return false;
        }
        std::copy_n(chunk + kWaveFormatHeadSize, f.cbSize, f.extra.begin());
    }
    format = f;
    return true;
}

}  // namespace korvane
