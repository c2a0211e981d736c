/*
 * Gives an owned iostream the Eof, Read and Write of the audio file classes; without one, it reads
 * as empty and accepts nothing.
 */
#include "audio/file/data_stream.h"

#include <iostream>

namespace korvane {

TDataStream::TDataStream() = default;

TDataStream::TDataStream(std::unique_ptr<std::iostream> inner) : inner_(std::move(inner)) {}

// Defined here because destroying the inner stream needs its full type, which the header only
// forward-declares.
TDataStream::~TDataStream() = default;

bool TDataStream::Eof() {
    if (!inner_) {
        return true;
    }
    return inner_->peek() == std::char_traits<char>::eof();
}

void TDataStream::Read(void* buffer, int count, int& done) {
    done = 0;
    if (inner_ && count > 0) {
        // An earlier peek or short read may have left the end or fail bit set, and read would then
        // deliver nothing.
        inner_->clear();
        inner_->read(static_cast<char*>(buffer), count);
        done = static_cast<int>(inner_->gcount());
    }
}

void TDataStream::Write(const void* buffer, int count, int& done) {
    done = 0;
    if (inner_ && count > 0) {
        inner_->clear();
        inner_->write(static_cast<const char*>(buffer), count);
        // All or nothing: a failed write reports 0, even if part of it went in.
        done = inner_->good() ? count : 0;
    }
}

}  // namespace korvane
