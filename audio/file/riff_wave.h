#pragma once
// The RIFF WAVE layout: finding the format and the sample data in a file, and the header
// that a written file begins with. Bounded by the size of what it reads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/wave_format.h"

namespace korvane {

// Random read access to the bytes of a file or a buffer.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies up to count bytes from offset; returns how many were copied.
    virtual std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

class MemoryByteSource : public ByteSource {
  public:
    MemoryByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override;

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The bytes of an open file, read with pread (the file's position stays where it is); its
// size is the one it had when the source was made.
class FileByteSource : public ByteSource {
  public:
    explicit FileByteSource(int fd);
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override;

  private:
    int fd_;
    std::uint64_t size_ = 0;
};

struct WaveDataLayout {
    WaveFormatEx format;
    std::uint64_t dataOffset = 0;  // first sample byte
    std::uint64_t dataSize = 0;    // sample bytes, never past the end of the source
};

// Finds the "fmt " chunk and, after it, the "data" chunk inside the RIFF WAVE chunk.
// Throws EFOpenError (without a file name) with "cannot read" when the source is too short
// for a RIFF header or its "fmt " chunk is shorter than 16 bytes, and "bad format" when it
// is no RIFF WAVE file, a chunk is missing, the "fmt " chunk is larger than
// AcmMaxFormatSize() or its cbSize claims more bytes than the chunk holds. A RIFF or "data"
// chunk whose size is 0 (never written: the writer was cut off) or larger than the source
// ends at the end of the source.
WaveDataLayout ReadWaveHeader(ByteSource& source);

// The header of a wave file of the given format: "RIFF", its size, "WAVE", the "fmt "
// chunk holding the whole record (18 + cbSize bytes, padded to an even length), "data" and
// its size. Sizes are those of dataSize sample bytes.
std::vector<std::uint8_t> WaveHeaderBytes(const WaveFormatEx& format, std::uint32_t dataSize);

// Offsets of the two size fields in such a header.
inline constexpr std::size_t kRiffSizeOffset = 4;
std::size_t DataSizeOffset(const WaveFormatEx& format);

// The RIFF chunk size of a file with this header and dataSize sample bytes (with the pad
// byte that an odd data chunk is followed by).
std::uint32_t RiffSizeFor(const WaveFormatEx& format, std::uint32_t dataSize);

}  // namespace korvane
