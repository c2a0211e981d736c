#include "audio/file/riff_wave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "audio/file/file_open_error.h"
#include "platform/base/bytes.h"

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
    while (offset + kChunkHeaderSize <= end) {
        if (!readExactly(source, offset, header.data(), header.size())) {
            return std::nullopt;
        }
        ByteReader fields(header, "chunk header");
        const std::string chunkId = fields.chars(4);
        const Chunk chunk{offset + kChunkHeaderSize, fields.u32()};
        if (chunkId == id) {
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
    if (offset >= size_) {
        return 0;
    }
    const std::size_t n = std::min<std::uint64_t>(count, size_ - offset);
    std::memcpy(buffer, data_ + offset, n);
    return n;
}

FileByteSource::FileByteSource(int fd) : fd_(fd) {
    struct stat st {};
    size_ = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::size_t FileByteSource::readAt(std::uint64_t offset, void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

WaveDataLayout ReadWaveHeader(ByteSource& source) {
    const std::uint64_t fileSize = source.size();
    std::array<std::uint8_t, 12> riff;
    if (!readExactly(source, 0, riff.data(), riff.size())) {
        throw EFOpenError(kTextCannotRead);
    }
    ByteReader fields(riff, "RIFF header");
    const std::string riffId = fields.chars(4);
    const std::uint32_t riffSize = fields.u32();
    if (riffId != "RIFF" || fields.chars(4) != "WAVE") {
        throw EFOpenError(kTextBadFormat);
    }
    // The RIFF chunk ends where its size says, or at the end of the file when it is cut or
    // its size was never written (a recording cut off by a crash).
    const std::uint64_t riffEnd =
        riffSize == 0 ? fileSize : std::min<std::uint64_t>(kChunkHeaderSize + riffSize, fileSize);

    const std::optional<Chunk> fmt = findChunk(source, riff.size(), riffEnd, "fmt ");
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

    const std::uint64_t afterFmt = fmt->dataOffset + fmt->size + (fmt->size & 1u);
    const std::optional<Chunk> data = findChunk(source, afterFmt, riffEnd, "data");
    if (!data) {
        throw EFOpenError(kTextBadFormat);
    }
    layout.dataOffset = data->dataOffset;
    // A size of 0 is that of a recording whose writer never came to write it: its samples
    // run to the end of the file, as do those of a chunk that claims more than the file has.
    const std::uint64_t rest = fileSize - std::min(fileSize, data->dataOffset);
    layout.dataSize = data->size == 0 ? rest : std::min<std::uint64_t>(data->size, rest);
    return layout;
}

std::vector<std::uint8_t> WaveHeaderBytes(const WaveFormatEx& format, std::uint32_t dataSize) {
    const std::vector<std::uint8_t> record = EncodeWaveFormat(format);
    ByteWriter out;
    out.chars("RIFF").u32(RiffSizeFor(format, dataSize)).chars("WAVE");
    out.chars("fmt ").u32(static_cast<std::uint32_t>(record.size())).bytes(record);
    out.fill(record.size() & 1u);
    out.chars("data").u32(dataSize);
    return out.take();
}

std::size_t DataSizeOffset(const WaveFormatEx& format) {
    return 12 + kChunkHeaderSize + paddedFormatSize(format) + 4;
}

std::uint32_t RiffSizeFor(const WaveFormatEx& format, std::uint32_t dataSize) {
    return 4 + kChunkHeaderSize + paddedFormatSize(format) + kChunkHeaderSize + dataSize +
           (dataSize & 1u);
}

}  // namespace korvane
