/*
 * Cuts a byte stream into length-prefixed bodies and builds such frames: append only stores bytes,
 * next yields at most one body per call and so is repeated until it gives nothing, and a bad
 * length stops both for good.
 */
#include "tools/isdnsim/frame.h"

#include <stdexcept>

namespace isdnsim {

void FrameReader::append(const std::uint8_t* data, std::size_t size) {
    if (!error_.empty()) {
        return;
    }
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

std::optional<Bytes> FrameReader::next() {
    if (!error_.empty() || buffered() < 2) {
        return std::nullopt;
    }
    const std::size_t length = (buffer_[start_] << 8) | buffer_[start_ + 1];
    // Length 2 is an empty body. Testing for less than 2 first keeps the unsigned subtraction from
    // wrapping.
    if (length < 2 || length - 2 > kMaxFrameBody) {
        error_ = "frame length " + std::to_string(length) + " is outside 2.." +
                 std::to_string(kMaxFrameBody + 2);
        return std::nullopt;
    }
    if (buffered() < length) {
        return std::nullopt;
    }
    Bytes body(buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + 2),
               buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + length));
    start_ += length;
    // Consumed bytes are dropped only beyond 65536, so that the rest of the buffer is not moved
    // for every frame.
    if (start_ > 65536) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    return body;
}

Bytes encodeFrame(const std::uint8_t* body, std::size_t size) {
    if (size > kMaxFrameBody) {
        throw std::length_error("frame body of " + std::to_string(size) +
                                " bytes exceeds the remote-CAPI limit");
    }
    Bytes out;
    out.reserve(size + 2);
    putBe16(out, static_cast<std::uint16_t>(size + 2));
    out.insert(out.end(), body, body + size);
    return out;
}

}  // namespace isdnsim
