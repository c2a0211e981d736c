#pragma once
// TPCMToMP3Stream: the data stream that recorders write 16-bit PCM into, stored as MP3.

#include <memory>
#include <string>

#include "audio/file/data_stream.h"
#include "audio/file/lame_stream.h"
#include "audio/wave_format.h"

namespace korvane {

class TPCMToMP3Stream : public TDataStream {
  public:
    TPCMToMP3Stream();
    ~TPCMToMP3Stream() override;

    // Creates fileName for PCM of format (16-bit, one or two channels): one channel is
    // encoded as mono at 16 kbit/s, two as stereo at 24 kbit/s. Throws ELameEncoderError
    // when the encoder cannot be prepared for it (a format it cannot take leaves fileName
    // untouched; a file that was made for it is removed again) and EFOpenError when the
    // file cannot be created.
    virtual void Open(const std::string& fileName, const WaveFormatEx& format);

    // done: the PCM bytes that were encoded and written.
    void Write(const void* buffer, int count, int& done) override;
    // Throws EStreamError.
    void Read(void* buffer, int count, int& done) override;

    // Finishes the file; false when anything could not be written.
    bool Close() override;
    int WriteError() const override { return lame_ ? lame_->WriteError() : writeError_; }

    const WaveFormatEx& Format() const { return format_; }

  private:
    std::unique_ptr<TLameStream> lame_;
    WaveFormatEx format_;
    int writeError_ = 0;  // of the last file, once it is closed
};

}  // namespace korvane
