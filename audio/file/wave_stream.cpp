/*
 * Passes stream calls on to one TMMIOStream, which holds the file, the buffer and the position.
 */
#include "audio/file/wave_stream.h"

namespace korvane {

TWaveStream::TWaveStream() = default;

TWaveStream::~TWaveStream() {
    mmio_.Close();
}

void TWaveStream::OpenRead(const std::string& fileName, int bufferSize) {
    mmio_.Open(fileName, bufferSize, nullptr, false);
}

void TWaveStream::OpenWrite(const std::string& fileName, int bufferSize,
                            const WaveFormatEx& format) {
    // Open takes a pointer to a changeable format, so it gets a copy and the caller's stays
    // untouched.
    WaveFormatEx copy = format;
    mmio_.Open(fileName, bufferSize, &copy, true);
}

bool TWaveStream::Close() {
    return mmio_.Close();
}

bool TWaveStream::Eof() {
    return mmio_.Eof();
}

void TWaveStream::Read(void* buffer, int count, int& done) {
    mmio_.Read(buffer, count, done);
}

void TWaveStream::Write(const void* buffer, int count, int& done) {
    mmio_.Write(buffer, count, done);
}

int TWaveStream::Seek(int offset, int origin) {
    // Rewind's result is dropped, so a refused rewind also returns 0.
    if (offset == 0 && origin == 0) {
        mmio_.Rewind();
    }
    return 0;
}

}  // namespace korvane
