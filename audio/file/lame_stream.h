#pragma once
// TLameStream: a write-only MP3 file that 16-bit PCM is encoded into.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/codec/lame_coder.h"
#include "audio/file/file_handle.h"
#include "audio/file/file_open_error.h"

namespace korvane {

// The encoder library is missing or refused the settings: the caller may write WAVE instead.
class ELameEncoderError : public EFOpenError {
  public:
    using EFOpenError::EFOpenError;
};

// A read from a write-only stream.
class EStreamError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TLameStream {
  public:
    // Takes the encoder library for a coder with the default settings, then creates fileName
    // (FileHandle::create: an existing regular file is emptied, anything else refused). Throws
    // ELameEncoderError when the encoder library cannot be used (no file is created then) and
    // EFOpenError when the file cannot be created. The encoder stream is prepared by Prepare,
    // or with the coder's settings as they are at the first Write or Finish: the settings of
    // a recording are set before anything is encoded, and an encoder stream made for other
    // settings and let go unused costs as much as the first second of the recording.
    explicit TLameStream(const std::string& fileName);
    // Finishes the file.
    ~TLameStream();
    TLameStream(const TLameStream&) = delete;
    TLameStream& operator=(const TLameStream&) = delete;

    TLameCoder& Coder() { return coder_; }

    // Closes the current encoder stream and prepares one with the coder's settings as they
    // are now; the output buffer follows the new stream. Returns the interface's result.
    std::uint32_t Prepare();

    // count bytes of 16-bit PCM are count / 2 samples (whole sample frames of all channels
    // are taken), encoded in whole chunks of the stream's samples per chunk; what does not
    // fill a chunk yet is held for the next write, and Finish encodes what is held last.
    // Stops early when the encoder or the file fails. Returns the MP3 bytes written;
    // pcmUsed (when given) receives the PCM bytes taken (encoded or held).
    int Write(const void* buffer, int count, int* pcmUsed = nullptr);
    // Throws EStreamError "Read from stream not supported".
    [[noreturn]] int Read(void* buffer, int count);

    // Writes the last frames, writes the filled info tag over the placeholder frame the
    // stream began with (until then the placeholder keeps the file valid), and closes the
    // file. False when anything could not be written.
    bool Finish();
    // Closes the file and removes it when this stream created it (an MP3 that is not going to
    // be written after all).
    void Discard();

    const std::string& FileName() const { return fileName_; }
    // The errno of the first write the file refused (ENOSPC: its disk is full); 0 while
    // everything went in. The file then ends with the last whole output before it.
    int WriteError() const { return writeError_; }

  private:
    // Appends encoder output to the file; after a refused write, the file is cut back to
    // the outputs before it and nothing more is written.
    bool writeOut(const std::uint8_t* data, std::uint32_t bytes);
    // Prepares the encoder stream when that has not been done yet; false when there is none.
    bool prepared();
    // Encodes count samples and writes what the encoder made; false when either failed.
    bool encode(const std::int16_t* samples, std::uint32_t count, int& written);

    TLameCoder coder_;
    FileHandle file_;
    std::string fileName_;
    bool failed_ = false;
    int writeError_ = 0;
    bool prepared_ = false;
    // MP3 bytes written to the file so far, and where the current encoder stream's first
    // frame (the info tag placeholder) begins.
    std::uint64_t fileBytes_ = 0;
    std::uint64_t streamStart_ = 0;
    // Samples taken but not yet encoded: less than one chunk.
    std::vector<std::int16_t> held_;
};

}  // namespace korvane
