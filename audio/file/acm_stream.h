#pragma once
// TAcmStream: a WAVE file read or written in a format of the caller's choice, converted on
// the fly.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/codec/acm.h"
#include "audio/file/wave_stream.h"

namespace korvane {

class TAcmStream : public TWaveStream {
  public:
    TAcmStream();
    ~TAcmStream() override;

    // Opens fileName for reading, delivering its audio in format. Throws EFOpenError with
    // "ACM: unsupported in/output-format" when the file's format cannot be converted to it
    // (the file is closed again), or the file-open texts of TMMIOStream.
    virtual void OpenReadAs(const std::string& fileName, int bufferSize,
                            const WaveFormatEx& format);
    // Creates fileName in fileFormat; Write then takes audio in dataFormat.
    virtual void OpenWriteAs(const std::string& fileName, int bufferSize,
                             const WaveFormatEx& dataFormat, const WaveFormatEx& fileFormat);

    // Without conversion.
    void OpenRead(const std::string& fileName, int bufferSize) override;
    void OpenWrite(const std::string& fileName, int bufferSize,
                   const WaveFormatEx& format) override;

    // Writing with conversion: stores what the conversion still holds, then finishes the file.
    bool Close() override;

    // With conversion: true once the file's audio is used up and the conversion has given
    // out everything it held.
    bool Eof() override;
    // With conversion, done counts bytes of the caller's format. Source bytes the conversion
    // cannot take yet are kept for the next call.
    void Read(void* buffer, int count, int& done) override;
    // With conversion, done counts the caller's bytes that reached the file.
    void Write(const void* buffer, int count, int& done) override;
    // A rewind also starts the conversion afresh.
    int Seek(int offset, int origin) override;

    bool Converting() const { return converting_; }
    const WaveFormatEx& CallerFormat() const { return callerFormat_; }

  private:
    void resetConversion();
    bool topUpSource(std::size_t want);

    TAudioCompressionManager acm_;
    WaveFormatEx callerFormat_;
    bool converting_ = false;
    bool writing_ = false;
    std::vector<std::uint8_t> pending_;  // file bytes not yet converted
    bool sourceDone_ = false;            // the file has no more sample data
    bool drained_ = false;               // ... and the conversion gave out all it held
    std::vector<std::uint8_t> scratch_;
};

}  // namespace korvane
