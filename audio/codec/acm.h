#pragma once
// TAudioCompressionManager: one conversion stream between two wave formats, over our own
// conversion layer (format_converter.h) in place of the Audio Compression Manager.

#include <cstdint>
#include <memory>

#include "audio/codec/format_converter.h"
#include "audio/wave_format.h"

namespace korvane {

class TAudioCompressionManager {
  public:
    TAudioCompressionManager();
    virtual ~TAudioCompressionManager();
    TAudioCompressionManager(const TAudioCompressionManager&) = delete;
    TAudioCompressionManager& operator=(const TAudioCompressionManager&) = delete;

    // True when Source can be converted to Dest; every conversion this layer offers runs
    // in real time, so realTime is set whenever the answer is true.
    bool CanConvert(const WaveFormatEx& source, const WaveFormatEx& dest, bool& realTime) const;

    // Closes an open stream and opens one from source to dest; false when not convertible.
    bool Open(const WaveFormatEx& source, const WaveFormatEx& dest);
    void Close();
    bool IsOpen() const { return converter_ != nullptr; }

    // Converts whole blocks of source into dest. Nothing happens (both counts 0) while no
    // stream is open. endOfInput asks the stream to release what it still holds at the end.
    void Convert(const std::uint8_t* source, int sourceLength, std::uint8_t* dest, int destLength,
                 int& sourceUsed, int& destUsed, bool endOfInput = false);

    // Source bytes for destBytes of output / output bytes of sourceBytes; 0 when closed.
    virtual int SourceSize(int destBytes) const;
    virtual int DestSize(int sourceBytes) const;

    // Starts the open stream afresh (after a rewind of its source).
    void Reset();

    const WaveFormatEx& SourceFormat() const { return source_; }
    const WaveFormatEx& DestFormat() const { return dest_; }

  private:
    WaveFormatEx source_;
    WaveFormatEx dest_;
    std::unique_ptr<FormatConverter> converter_;
};

}  // namespace korvane
