#pragma once
// TDataStream: the shape of every audio file target (WAV, WAV through a conversion, MP3):
// Eof, Read and Write with the count of bytes transferred.

#include <iosfwd>
#include <memory>

namespace korvane {

class TDataStream {
  public:
    TDataStream();
    // A data stream over an inner byte stream, which it owns.
    explicit TDataStream(std::unique_ptr<std::iostream> inner);
    virtual ~TDataStream();
    TDataStream(const TDataStream&) = delete;
    TDataStream& operator=(const TDataStream&) = delete;

    virtual bool Eof();
    virtual void Read(void* buffer, int count, int& done);
    virtual void Write(const void* buffer, int count, int& done);
    // Finishes what was written (for files: their sizes and last frames); false when
    // something could not be written.
    virtual bool Close() { return true; }
    // The errno of the first write the target refused (ENOSPC: its disk is full); 0 while
    // everything went in.
    virtual int WriteError() const { return 0; }

  private:
    std::unique_ptr<std::iostream> inner_;
};

}  // namespace korvane
