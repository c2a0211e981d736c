// Bounded little-endian readers and writers for records on disk and on the wire.
//
// Records are serialised field by field, never by copying a struct. A `ByteReader` never
// reads outside the span it was given: a read past the end throws `ByteRangeError` naming
// the record, the offset and how many bytes were needed, and leaves the position where it
// was. Callers that prefer a check first use `remaining()` or `canRead()`.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// A read or patch outside the bytes at hand.
class ByteRangeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A field whose bytes are present but hold a value its format does not allow (a length
// byte beyond the field's room, an exponent out of range).
class ByteFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class ByteReader {
  public:
    // `what` names the record in error messages ("journal entry", "CAPI message").
    explicit ByteReader(std::span<const std::uint8_t> data, std::string_view what = "record")
        : data_(data), what_(what) {}
    explicit ByteReader(std::string_view data, std::string_view what = "record")
        : ByteReader(asBytes(data), what) {}

    std::size_t position() const { return pos_; }
    std::size_t size() const { return data_.size(); }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }
    bool canRead(std::size_t n) const { return n <= remaining(); }

    // Moves to an absolute offset (0..size()).
    void seek(std::size_t offset) {
        if (offset > data_.size()) {
            fail(offset, 0);
        }
        pos_ = offset;
    }
    void skip(std::size_t n) { take(n); }

    std::uint8_t u8() { return take(1)[0]; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(le(take(2))); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(le(take(4))); }
    std::uint64_t u64() { return le(take(8)); }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    double f64() { return std::bit_cast<double>(u64()); }

    // `n` bytes as a view into the reader's data.
    std::span<const std::uint8_t> bytes(std::size_t n) { return take(n); }
    // `n` bytes as text (Windows-1252, unchanged).
    std::string chars(std::size_t n) {
        const auto b = take(n);
        return {reinterpret_cast<const char*>(b.data()), b.size()};
    }

    const std::string& what() const { return what_; }

  private:
    std::span<const std::uint8_t> take(std::size_t n) {
        if (n > remaining()) {
            fail(pos_, n);
        }
        const auto out = data_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    static std::uint64_t le(std::span<const std::uint8_t> b) {
        std::uint64_t v = 0;
        for (std::size_t i = b.size(); i-- > 0;) {
            v = (v << 8) | b[i];
        }
        return v;
    }
    [[noreturn]] void fail(std::size_t offset, std::size_t needed) const {
        throw ByteRangeError(what_ + " is truncated or corrupt: needs " + std::to_string(needed) +
                             " byte(s) at offset " + std::to_string(offset) + " but has " +
                             std::to_string(data_.size()) + " byte(s) in all");
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::string what_;
};

// Appends little-endian fields to a growing byte buffer; `patch*` overwrite earlier bytes
// (for a length written after its contents) and are bounded by what was written so far.
class ByteWriter {
  public:
    ByteWriter() = default;

    std::size_t size() const { return buf_.size(); }
    void reserve(std::size_t n) { buf_.reserve(n); }
    const std::vector<std::uint8_t>& data() const { return buf_; }
    std::vector<std::uint8_t> take() { return std::move(buf_); }
    // Empties the buffer and keeps its room, for a writer that hands its bytes on in pieces.
    void clear() { buf_.clear(); }
    std::string str() const { return {reinterpret_cast<const char*>(buf_.data()), buf_.size()}; }

    ByteWriter& u8(std::uint8_t v) { return le(v, 1); }
    ByteWriter& u16(std::uint16_t v) { return le(v, 2); }
    ByteWriter& u32(std::uint32_t v) { return le(v, 4); }
    ByteWriter& u64(std::uint64_t v) { return le(v, 8); }
    ByteWriter& i8(std::int8_t v) { return u8(static_cast<std::uint8_t>(v)); }
    ByteWriter& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    ByteWriter& i64(std::int64_t v) { return u64(static_cast<std::uint64_t>(v)); }
    ByteWriter& f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }
    ByteWriter& bytes(std::span<const std::uint8_t> b) {
        buf_.insert(buf_.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter& chars(std::string_view text) { return bytes(asBytes(text)); }
    ByteWriter& fill(std::size_t n, std::uint8_t value = 0) {
        buf_.insert(buf_.end(), n, value);
        return *this;
    }

    void patchU8(std::size_t at, std::uint8_t v) { patch(at, v, 1); }
    void patchU16(std::size_t at, std::uint16_t v) { patch(at, v, 2); }
    void patchU32(std::size_t at, std::uint32_t v) { patch(at, v, 4); }

  private:
    ByteWriter& le(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) {
            buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    void patch(std::size_t at, std::uint64_t v, std::size_t width) {
        if (at > buf_.size() || width > buf_.size() - at) {
            throw ByteRangeError("cannot patch " + std::to_string(width) + " byte(s) at offset " +
                                 std::to_string(at) + ": only " + std::to_string(buf_.size()) +
                                 " byte(s) written");
        }
        for (std::size_t i = 0; i < width; ++i) {
            buf_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }

    std::vector<std::uint8_t> buf_;
};

}  // namespace korvane
