/*
 * Presents a WAVE file as A-law bytes. Read has stream_ deliver 16-bit samples into pcm_, and
 * PcmToAlaw shrinks each to one byte. The size methods work in file bytes and rescale them by the
 * file's own byte rate.
 */
#include "audio/file/wave_as_alaw_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "audio/codec/alaw.h"

namespace korvane {

TWaveAsAlawStream::TWaveAsAlawStream(const std::string& fileName) {
    struct stat st {};
    if (stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        fileSize_ = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), 0xFFFFFFFFu));
    }
    stream_.OpenReadAs(fileName, 0, WaveFormats[2]);
}

void TWaveAsAlawStream::Read(void* buffer, int count, int& done) {
    done = 0;
    if (count <= 0) {
        return;
    }
    pcm_.resize(static_cast<std::size_t>(count));
    int got = 0;
    stream_.Read(pcm_.data(), 2 * count, got);
    PcmToAlaw(pcm_.data(), got, static_cast<std::uint8_t*>(buffer));
    done = got / 2;
    if (done == 0) {
        end_ = true;
    }
}

bool TWaveAsAlawStream::Eof() {
    return stream_.Eof() || end_;
}

std::uint32_t TWaveAsAlawStream::RemainingBytes() const {
    // Signed and floored at 0, because fileSize_ stays 0 when stat fails while BytesRead still
    // grows.
    const std::int64_t left = static_cast<std::int64_t>(fileSize_) - stream_.BytesRead();
    return static_cast<std::uint32_t>(std::max<std::int64_t>(0, left));
}

std::uint32_t TWaveAsAlawStream::BytesToAlaw(std::uint32_t bytes) const {
    const std::uint32_t perSecond = stream_.Format().nAvgBytesPerSec;
    if (!stream_.IsOpen() || perSecond == 0) {
        return 0;
    }
    // File bytes per A-law byte: the file's bytes per second over 8000.
    const float perAlawByte = static_cast<float>(perSecond) * 0.000125f;
    // At 88200 bytes per second one A-law byte stands for 11.025 file bytes, so 88200 bytes give
    // 8000.
    return static_cast<std::uint32_t>(std::nearbyint(static_cast<double>(bytes) / perAlawByte));
}

}  // namespace korvane
