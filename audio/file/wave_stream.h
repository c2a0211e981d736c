#pragma once
// TWaveStream: a data stream over the sample data of a WAVE file.

#include <string>

#include "audio/file/data_stream.h"
#include "audio/file/mmio_stream.h"
#include "audio/wave_format.h"

namespace korvane {

class TWaveStream : public TDataStream {
  public:
    TWaveStream();
    ~TWaveStream() override;

    // Both throw EFOpenError (see TMMIOStream::Open).
    virtual void OpenRead(const std::string& fileName, int bufferSize);
    virtual void OpenWrite(const std::string& fileName, int bufferSize, const WaveFormatEx& format);

    // Finishes the file (for writing: stores its sizes). False when writing failed.
    bool Close() override;

    bool Eof() override;
    void Read(void* buffer, int count, int& done) override;
    void Write(const void* buffer, int count, int& done) override;
    int WriteError() const override { return mmio_.WriteError(); }

    // Only offset 0 from the beginning (origin 0) does anything: reading starts again at
    // the first sample byte. Always returns 0.
    virtual int Seek(int offset, int origin);

    const WaveFormatEx& Format() const { return mmio_.Format(); }
    bool IsOpen() const { return mmio_.IsOpen(); }
    // Sample bytes read from the file since opening or rewinding.
    std::int64_t BytesRead() const { return mmio_.BytesRead(); }

  protected:
    TMMIOStream& mmio() { return mmio_; }

  private:
    TMMIOStream mmio_;
};

}  // namespace korvane
