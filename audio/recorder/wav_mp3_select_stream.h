#pragma once
// TWavMP3SelectStream: the file behind a call recorder, MP3 when it is asked for and the
// encoder can be used, else WAVE.

#include <cstdint>
#include <memory>
#include <string>

#include "audio/file/data_stream.h"
#include "audio/wave_format.h"

namespace korvane {

class TWavMP3SelectStream {
  public:
    static constexpr std::uint8_t kKindWave = 0;
    static constexpr std::uint8_t kKindMp3 = 1;

    TWavMP3SelectStream();
    // Finishes the file.
    ~TWavMP3SelectStream();
    TWavMP3SelectStream(const TWavMP3SelectStream&) = delete;
    TWavMP3SelectStream& operator=(const TWavMP3SelectStream&) = delete;

    // Finishes an earlier file, then creates fileName for PCM of format. When MP3 is asked
    // for but the encoder is missing or cannot be prepared, a WAVE file is written under
    // WavFileNameOf(fileName). Throws EFOpenError when the file cannot be created.
    void Open(const std::string& fileName, const WaveFormatEx& format, bool useMp3);

    // fileName without its extension, followed by ".wav".
    static std::string WavFileNameOf(const std::string& fileName);

    // done: the bytes the file took (0 without a file).
    void Write(const void* buffer, int count, int& done);

    // Finishes the file; false when something could not be written.
    bool Close();
    // The errno of the first write the file refused (ENOSPC: its disk is full), also after
    // Close; 0 while everything went in.
    int WriteError() const { return target_ ? target_->WriteError() : writeError_; }

    std::uint8_t Kind() const { return kind_; }
    // The file actually written ("" before Open).
    const std::string& FileName() const { return fileName_; }
    bool HasTarget() const { return target_ != nullptr; }

  private:
    void openWave(const std::string& fileName, const WaveFormatEx& format);

    std::unique_ptr<TDataStream> target_;
    std::uint8_t kind_ = kKindWave;
    std::string fileName_;
    int writeError_ = 0;  // of the last file, once it is closed
};

}  // namespace korvane
