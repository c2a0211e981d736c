/*
 * Parses and builds the header of a WAVE file. ReadWaveHeader checks the RIFF start, finds the
 * format chunk and then the data chunk behind it, and returns the format with the position and
 * size of the samples. WaveHeaderBytes builds the same layout for writing. DataSizeOffset and
 * RiffSizeFor compute positions and sizes from that layout, so the three must change together.
 */
#include "audio/riff_wave.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "audio/file_open_error.h"
#include "audio/le_bytes.h"

namespace korvane {
namespace {

constexpr std::size_t kChunkHeaderSize = 8;

struct Chunk {
    std::uint64_t dataOffset;  // first byte after the chunk header
    std::uint32_t size;        // as the header says
};

bool readExactly(ByteSource& source, std::uint64_t offset, void* buffer, std::size_t count) {
    return source.readAt(offset, buffer, count) == count;
}

// Looks for the chunk with the identifier id among the chunks from offset up to end.
std::optional<Chunk> findChunk(ByteSource& source, std::uint64_t offset, std::uint64_t end,
                               const char* id) {
    std::array<std::uint8_t, kChunkHeaderSize> header;
    // The offset is 64 bits wide, so adding a 32-bit chunk size cannot wrap it round.
    while (offset + kChunkHeaderSize <= end) {
        if (!readExactly(source, offset, header.data(), header.size())) {
            return std::nullopt;
        }
        const Chunk chunk{offset + kChunkHeaderSize, getLe32(header.data() + 4)};
        // Only the chunk header is known to lie before end; the data may reach past it, which the
        // caller has to handle.
        if (std::memcmp(header.data(), id, 4) == 0) {
            return chunk;
        }
        // Chunks of odd size are followed by a pad byte.
        offset = chunk.dataOffset + chunk.size + (chunk.size & 1u);
    }
    return std::nullopt;
}

std::uint32_t paddedFormatSize(const WaveFormatEx& format) {
    const auto size = static_cast<std::uint32_t>(WaveFormatSize(format));
    return size + (size & 1u);
}

}  // namespace

std::size_t MemoryByteSource::readAt(std::uint64_t offset, void* buffer, std::size_t count) {
    // Also keeps the subtraction below from wrapping when the offset lies past the end.
    if (offset >= size_) {
        return 0;
    }
    const std::size_t n = std::min<std::uint64_t>(count, size_ - offset);
    std::memcpy(buffer, data_ + offset, n);
    return n;
}

WaveDataLayout ReadWaveHeader(ByteSource& source) {
    const std::uint64_t fileSize = source.size();
    std::array<std::uint8_t, 12> riff;
    if (!readExactly(source, 0, riff.data(), riff.size())) {
        throw EFOpenError(kTextCannotRead);
    }
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        throw EFOpenError(kTextBadFormat);
    }
    // The RIFF chunk ends where its size says, or at the end of the file when it is cut.
    const std::uint64_t riffEnd =
        std::min<std::uint64_t>(kChunkHeaderSize + getLe32(riff.data() + 4), fileSize);

    const std::optional<Chunk> fmt = findChunk(source, riff.size(), riffEnd, "fmt ");
    // Checked before reading, because the chunk goes into an array of exactly this maximum size.
    if (!fmt || fmt->size > static_cast<std::uint32_t>(AcmMaxFormatSize())) {
        throw EFOpenError(kTextBadFormat);
    }
    std::array<std::uint8_t, AcmMaxFormatSize()> chunk{};
    if (fmt->size < 16 || !readExactly(source, fmt->dataOffset, chunk.data(), fmt->size)) {
        throw EFOpenError(kTextCannotRead);
    }
    WaveDataLayout layout;
    if (!DecodeWaveFormat(chunk.data(), fmt->size, layout.format)) {
        throw EFOpenError(kTextBadFormat);
    }

    // The search starts behind the format chunk, so a data chunk placed before it is not found and
    // the file is refused.
    const std::uint64_t afterFmt = fmt->dataOffset + fmt->size + (fmt->size & 1u);
    const std::optional<Chunk> data = findChunk(source, afterFmt, riffEnd, "data");
    if (!data) {
        throw EFOpenError(kTextBadFormat);
    }
    layout.dataOffset = data->dataOffset;
    // A cut file yields what is there: size 1000 at offset 44 in a file of 544 bytes gives 500.
    // The inner min makes an offset past the end give 0.
    layout.dataSize =
        std::min<std::uint64_t>(data->size, fileSize - std::min(fileSize, data->dataOffset));
    return layout;
}

std::vector<std::uint8_t> WaveHeaderBytes(const WaveFormatEx& format, std::uint32_t dataSize) {
    std::vector<std::uint8_t> out;
    const auto append = [&out](const char* id) { out.insert(out.end(), id, id + 4); };
    append("RIFF");
    putLe32(out, RiffSizeFor(format, dataSize));
    append("WAVE");
    append("fmt ");
    const std::vector<std::uint8_t> record = EncodeWaveFormat(format);
    // The size field holds the record without its pad byte.
    putLe32(out, static_cast<std::uint32_t>(record.size()));
    out.insert(out.end(), record.begin(), record.end());
    if (record.size() & 1u) {
        out.push_back(0);
    }
    append("data");
    putLe32(out, dataSize);
    return out;
}

std::size_t DataSizeOffset(const WaveFormatEx& format) {
    // With a 16-byte format record this is 12 + 8 + 16 + 4 = 40, and the samples start at 44.
    return 12 + kChunkHeaderSize + paddedFormatSize(format) + 4;
}

std::uint32_t RiffSizeFor(const WaveFormatEx& format, std::uint32_t dataSize) {
    // Leaves out the 8 bytes of the RIFF chunk header itself: a 16-byte record and 5 data bytes
    // give 36 + 5 + 1 = 42, in a file of 50 bytes.
    return 4 + kChunkHeaderSize + paddedFormatSize(format) + kChunkHeaderSize + dataSize +
           (dataSize & 1u);
}

}  // namespace korvane
