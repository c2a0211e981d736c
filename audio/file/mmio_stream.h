#pragma once
// TMMIOStream: buffered reading and writing of the sample data of a RIFF WAVE file, the
// stand-in for the Windows multimedia file functions (mmio).

#include <cstdint>
#include <string>
#include <vector>

#include "audio/file/file_handle.h"
#include "audio/wave_format.h"

namespace korvane {

class TMMIOStream {
  public:
    static constexpr int kDefaultBufferSize = 8192;
    static constexpr int kMaxBufferSize = 102400;
    // While writing, the data is stored and both chunk sizes are brought up to date at least
    // once per this many seconds of sound, so that a recording cut off by a crash keeps all
    // but its last seconds for every reader.
    static constexpr std::uint64_t kSizeUpdateSeconds = 2;

    TMMIOStream() = default;
    ~TMMIOStream();
    TMMIOStream(const TMMIOStream&) = delete;
    TMMIOStream& operator=(const TMMIOStream&) = delete;

    // Opens fileName for reading (its format is copied into *format when given) or creates
    // it for writing in *format (required then). bufferSize outside 1..102400 means 8192.
    // Writing creates the file as FileHandle::create does (an existing regular file is
    // emptied; a folder, FIFO or device is refused with "Cannot open"). Throws EFOpenError
    // naming the file; nothing stays open then, and a file that this call made is removed
    // again (never one that stood there before).
    void Open(const std::string& fileName, int bufferSize, WaveFormatEx* format, bool writeMode);

    // Writing: stores the buffered data and both chunk sizes. Returns false when anything
    // could not be written (the file is closed all the same).
    bool Close();

    // Reading: copies up to count bytes of sample data; done tells how many.
    void Read(void* buffer, int count, int& done);
    // Copies what the I/O buffer holds (at most count bytes) without consuming it.
    void Peek(void* buffer, int count, int& got);
    // Consumes up to count bytes of what the last Peek returned.
    void Skip(int count);
    // Starts reading again at the first sample byte.
    bool Rewind();

    // Writing: takes up to count bytes; done tells how many (fewer after a write failure or
    // when the file reaches the 4 GiB limit of RIFF sizes). After a write the file refused
    // (its disk is full), nothing more is taken: the file is cut back to the whole sample
    // frames it holds and its header tells exactly those.
    void Write(const void* buffer, int count, int& done);
    // The errno of the first write the file refused (ENOSPC for a full disk); 0 while every
    // byte went in.
    int WriteError() const { return writeError_; }

    bool IsOpen() const { return file_.isOpen(); }
    bool Eof() const { return endOfData_; }
    int BufferSize() const { return bufferSize_; }
    const WaveFormatEx& Format() const { return format_; }
    // Sample bytes read since opening or the last rewind.
    std::int64_t BytesRead() const { return bytesRead_; }

  private:
    void openRead(const std::string& fileName, WaveFormatEx* format);
    void openWrite(const std::string& fileName, const WaveFormatEx& format);
    void fillBuffer();
    bool flushBuffer();
    bool finishWrite();
    // Writes both chunk sizes for the data taken so far.
    bool writeSizes();
    void updateSizesWhenDue();
    // A write was refused with errno `error`: stops writing and makes the header true to
    // what the disk holds.
    void failWrite(int error);

    FileHandle file_;
    bool writeMode_ = false;
    bool endOfData_ = false;
    bool writeFailed_ = false;
    int writeError_ = 0;
    int bufferSize_ = kDefaultBufferSize;
    std::vector<std::uint8_t> buffer_;
    std::size_t next_ = 0;  // read: next unread byte; write: bytes waiting in buffer_
    std::size_t end_ = 0;   // read: bytes valid in buffer_
    int lastPeek_ = 0;
    WaveFormatEx format_;
    std::uint64_t dataOffset_ = 0;
    std::uint64_t dataSize_ = 0;         // read: sample bytes in the file; write: bytes taken
    std::uint64_t dataLoaded_ = 0;       // read: sample bytes moved into buffer_ so far
    std::uint64_t dataLimit_ = 0;        // write: most sample bytes the RIFF sizes can describe
    std::uint64_t sizesWrittenFor_ = 0;  // write: data size that the header holds
    std::uint64_t sizeUpdateBytes_ = 0;  // write: data between two size updates
    std::int64_t bytesRead_ = 0;
};

}  // namespace korvane
