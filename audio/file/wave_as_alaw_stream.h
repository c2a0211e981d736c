#pragma once
// TWaveAsAlawStream: any convertible WAVE file read as 8 kHz B-channel A-law bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/file/acm_stream.h"

namespace korvane {

class TWaveAsAlawStream {
  public:
    // Throws EFOpenError: "ACM: unsupported in/output-format" for a file that cannot be
    // converted, the file-open texts for one that cannot be opened or read.
    explicit TWaveAsAlawStream(const std::string& fileName);

    // Up to count A-law bytes; done tells how many, 0 only at the end of the audio.
    void Read(void* buffer, int count, int& done);
    bool Eof();

    // Size of the whole file in bytes (header included), 0 when it could not be taken.
    std::uint32_t FileSize() const { return fileSize_; }
    // FileSize less the sample bytes read so far.
    std::uint32_t RemainingBytes() const;
    // File bytes expressed as A-law bytes of the same duration (8000 per second of audio).
    std::uint32_t BytesToAlaw(std::uint32_t bytes) const;
    std::uint32_t AlawLength() const { return BytesToAlaw(FileSize()); }
    std::uint32_t AlawRemaining() const { return BytesToAlaw(RemainingBytes()); }

  private:
    bool end_ = false;
    TAcmStream stream_;
    std::uint32_t fileSize_ = 0;
    std::vector<std::int16_t> pcm_;
};

}  // namespace korvane
