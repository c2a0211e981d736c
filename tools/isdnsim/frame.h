#pragma once
// Framing of the remote-CAPI protocol: every frame is a 16-bit big-endian length that
// counts itself, then the body (a control request or a CAPI message).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace isdnsim {

// The library reads a frame into a 4096-byte buffer, so no frame may be larger either way.
inline constexpr std::size_t kMaxFrameBody = 4096 - 2;

using Bytes = std::vector<std::uint8_t>;

// Collects bytes from a stream connection and cuts them into frame bodies.
class FrameReader {
  public:
    void append(const std::uint8_t* data, std::size_t size);
    // The next complete body, or nothing while the frame is incomplete. After an error (a
    // length below 2 or above the limit) it gives nothing more and error() says why.
    std::optional<Bytes> next();
    const std::string& error() const { return error_; }
    std::size_t buffered() const { return buffer_.size() - start_; }

  private:
    Bytes buffer_;
    std::size_t start_ = 0;
    std::string error_;
};

Bytes encodeFrame(const std::uint8_t* body, std::size_t size);
inline Bytes encodeFrame(const Bytes& body) {
    return encodeFrame(body.data(), body.size());
}

// Little-endian field access within a bounded buffer; callers check the size first.
inline std::uint16_t readLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t readLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void putLe16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void putLe32(Bytes& out, std::uint32_t v) {
    putLe16(out, static_cast<std::uint16_t>(v));
    putLe16(out, static_cast<std::uint16_t>(v >> 16));
}
inline void putBe16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace isdnsim
