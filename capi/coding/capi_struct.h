// CAPI 2.0 structs: a length prefix followed by that many bytes, possibly nested.
//
// Wire form: a first byte 0 is an empty struct; 1..254 is the number of data bytes that
// follow; 255 is followed by a little-endian 16-bit length and then the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvane {

// A struct in wire form, prefix included. An empty span stands for "no struct" (nil).
using CapiStructRef = std::span<const uint8_t>;

// A struct in wire form owned by its holder (records, lines, request builders); empty is nil.
using CapiHeldStruct = std::vector<uint8_t>;

// Largest data length a struct can carry (the 16-bit length of the long prefix).
inline constexpr size_t kCapiStructMaxData = 0xFFFF;

// The whole size (prefix + data) of the struct at the start of bytes, or 0 when the bytes
// are too few for its prefix or for the data length the prefix announces. Inline: the
// message coders read one for every struct they send.
inline size_t capiStructWireSize(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        return 0;
    }
    size_t size = 0;
    if (bytes[0] != 0xFF) {
        size = size_t{1} + bytes[0];
    } else {
        if (bytes.size() < 3) {
            return 0;
        }
        size = 3 + (bytes[1] | (size_t{bytes[2]} << 8));
    }
    return size <= bytes.size() ? size : 0;
}

// "<" + the bytes as "%.2x" separated by " " + ">".
std::string CapiHexDump(std::span<const uint8_t> bytes);

class TCapiStruct {
  public:
    uint16_t DataLength() const { return length_; }
    uint16_t PrefixSize() const { return prefix_; }
    // The data bytes; empty when the struct has none.
    std::span<const uint8_t> Data() const { return {data_, data_ ? length_ : size_t{0}}; }

  protected:
    uint16_t length_ = 0;
    uint16_t prefix_ = 0;
    const uint8_t* data_ = nullptr;
};

// Reads a struct by byte offset. It does not own the bytes it reads.
class TCapiReadStruct : public TCapiStruct {
  public:
    // Parses the struct at the start of bytes. False (and an empty reader) for no bytes or
    // when the announced data length does not fit in the bytes given.
    bool Parse(std::span<const uint8_t> bytes);
    // The parsed struct in wire form (prefix + data).
    CapiStructRef Whole() const { return {start_, start_ ? GetSize() : size_t{0}}; }
    uint16_t GetSize() const { return static_cast<uint16_t>(length_ + prefix_); }

    // Each value is set to 0 (or empty) first; false when the field lies outside the data.
    bool GetByte(size_t offset, uint8_t& value) const;
    bool GetWord(size_t offset, uint16_t& value) const;
    bool GetDWord(size_t offset, uint32_t& value) const;
    // The bytes from offset to the end, as text.
    bool GetString(size_t offset, std::string& text) const;
    bool GetBytes(size_t offset, std::span<uint8_t> out) const;
    // Parses the nested struct at offset, bounded by the data that remains.
    bool GetStruct(size_t offset, TCapiReadStruct& reader) const;
    // The bytes from offset up to min(offset + count, length) - 1; SIZE_MAX reads to the end.
    void GetChars(size_t offset, size_t count, std::string& text) const;
    // "<" + the data bytes as "%.2x" separated by " " + ">".
    void HexDump(std::string& text) const;

  private:
    const uint8_t* start_ = nullptr;
};

// Builds a struct by byte offset in a buffer it owns. The data length is the largest end
// offset written so far; the buffer grows as needed up to the 16-bit data limit.
class TCapiWriteStruct : public TCapiStruct {
  public:
    TCapiWriteStruct() { Clear(); }
    TCapiWriteStruct(const TCapiWriteStruct&) = delete;
    TCapiWriteStruct& operator=(const TCapiWriteStruct&) = delete;

    void Clear();
    void Grow(size_t capacity);
    size_t Capacity() const { return buffer_.size(); }

    bool SetByte(size_t offset, uint8_t value);
    bool SetWord(size_t offset, uint16_t value);
    bool SetDWord(size_t offset, uint32_t value);
    // Writes the text and a terminating zero; the length ends before the zero.
    bool SetString(size_t offset, std::string_view text);
    bool SetBytes(size_t offset, std::span<const uint8_t> bytes);
    // Writes the whole struct, prefix included (nil: one 0 byte). Returns the bytes
    // written, 0 when the struct is malformed or does not fit.
    size_t SetStruct(size_t offset, CapiStructRef source);
    // Writes only the data of the struct; nil writes nothing.
    size_t SetStructContents(size_t offset, CapiStructRef source);
    // The struct in wire form followed by one 0 byte; an empty writer gives the single
    // byte 0 and false.
    bool GetData(CapiHeldStruct& out);

  private:
    bool reserve(size_t offset, size_t width);
    void wrote(size_t end);

    std::vector<uint8_t> buffer_;
};

void FreeCapiStruct(CapiHeldStruct& held);
// Dest becomes a copy of source (its whole wire form); nil or an empty struct leaves it nil.
void CopyCapiStruct(CapiHeldStruct& dest, CapiStructRef source);

}  // namespace korvane
