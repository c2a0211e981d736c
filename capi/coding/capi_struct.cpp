/*
 * Reads and builds length-prefixed CAPI structs by byte offset. The reader keeps pointers into the
 * caller's bytes, so those must outlive it, and each getter checks its field against the parsed
 * length. The writer owns a zero-filled buffer: each setter first reserves room, then stores, then
 * raises the data length, and GetData finally adds the prefix. Multi-byte values are little-endian
 * on both sides.
 */
#include "capi/coding/capi_struct.h"

#include <algorithm>
#include <cstdio>

namespace korvane {

bool TCapiReadStruct::Parse(std::span<const uint8_t> bytes) {
    length_ = 0;
    prefix_ = 0;
    data_ = nullptr;
    start_ = nullptr;
    // A size of 0 means malformed, since even an empty struct has its prefix byte. Bytes after the
    // struct are ignored.
    const size_t size = capiStructWireSize(bytes);
    if (size == 0) {
        return false;
    }
    start_ = bytes.data();
    // The long prefix is accepted for short data too: FF 05 00 and five bytes give prefix 3 and
    // length 5.
    prefix_ = bytes[0] == 0xFF ? 3 : 1;
    length_ = static_cast<uint16_t>(size - prefix_);
    // An empty struct parses successfully but leaves data_ null, which makes the value getters
    // fail.
    if (length_ > 0) {
        data_ = bytes.data() + prefix_;
    }
    return true;
}

namespace {

// True when width bytes from offset lie inside length (without overflow).
bool fits(size_t offset, size_t width, size_t length) {
    // The first test keeps the subtraction from wrapping. With length 6, offset 5 and width 2 fail
    // because 2 > 1.
    return offset <= length && width <= length - offset;
}

}  // namespace

bool TCapiReadStruct::GetByte(size_t offset, uint8_t& value) const {
    value = 0;
    if (!data_ || !fits(offset, 1, length_)) {
        return false;
    }
    value = data_[offset];
    return true;
}

bool TCapiReadStruct::GetWord(size_t offset, uint16_t& value) const {
    value = 0;
    if (!data_ || !fits(offset, 2, length_)) {
        return false;
    }
    value = static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    return true;
}

bool TCapiReadStruct::GetDWord(size_t offset, uint32_t& value) const {
    value = 0;
    if (!data_ || !fits(offset, 4, length_)) {
        return false;
    }
    // The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not
    // reach a sign bit.
    value = data_[offset] | (uint32_t{data_[offset + 1]} << 8) |
            (uint32_t{data_[offset + 2]} << 16) | (uint32_t{data_[offset + 3]} << 24);
    return true;
}

bool TCapiReadStruct::GetString(size_t offset, std::string& text) const {
    text.clear();
    if (!data_ || offset >= length_) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(data_ + offset), length_ - offset);
    return true;
}

bool TCapiReadStruct::GetBytes(size_t offset, std::span<uint8_t> out) const {
    // No null test is needed: with length 0 only a zero-sized read at offset 0 passes, and that
    // copies nothing. On failure out keeps its old contents.
    if (!fits(offset, out.size(), length_)) {
        return false;
    }
    if (!out.empty()) {
        std::copy_n(data_ + offset, out.size(), out.begin());
    }
    return true;
}

bool TCapiReadStruct::GetStruct(size_t offset, TCapiReadStruct& reader) const {
    if (!data_ || offset >= length_) {
        reader.Parse({});
        return false;
    }
    return reader.Parse(Data().subspan(offset));
}

void TCapiReadStruct::GetChars(size_t offset, size_t count, std::string& text) const {
    text.clear();
    if (!data_ || offset >= length_) {
        return;
    }
    // Comparing count with what remains avoids overflow in offset + count. With length 10 and
    // offset 4, count 3 ends at 7 and SIZE_MAX ends at 10.
    const size_t end =
        std::min<size_t>(length_, count >= length_ - offset ? length_ : offset + count);
    text.assign(reinterpret_cast<const char*>(data_ + offset), end - offset);
}

std::string CapiHexDump(std::span<const uint8_t> bytes) {
    std::string text = "<";
    // Room for a space, two hex digits and the terminating zero.
    char hex[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%.2x" : " %.2x", bytes[i]);
        text += hex;
    }
    return text + ">";
}

void TCapiReadStruct::HexDump(std::string& text) const {
    text = CapiHexDump(Data());
}

void TCapiWriteStruct::Clear() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    length_ = 0;
    prefix_ = 0;
    data_ = nullptr;
    Grow(100);
}

void TCapiWriteStruct::Grow(size_t capacity) {
    // The buffer never shrinks here, and new bytes are 0, so gaps between written fields read as
    // 0.
    if (capacity > buffer_.size()) {
        buffer_.resize(capacity, 0);
    }
    // Resizing may move the buffer, so data_ is renewed, and spans taken earlier from Data() must
    // not be used afterwards.
    data_ = buffer_.data();
}

bool TCapiWriteStruct::reserve(size_t offset, size_t width) {
    // The data length must stay within the 16-bit length of the wire form.
    if (offset > kCapiStructMaxData || width > kCapiStructMaxData - offset) {
        return false;
    }
    Grow(offset + width + 10);
    return true;
}

void TCapiWriteStruct::wrote(size_t end) {
    // Taking the maximum lets fields be written in any order: a word at 0 after a dword at 2
    // leaves the length at 6.
    length_ = static_cast<uint16_t>(std::max<size_t>(length_, end));
}

bool TCapiWriteStruct::SetByte(size_t offset, uint8_t value) {
    if (!reserve(offset, 1)) {
        return false;
    }
    buffer_[offset] = value;
    wrote(offset + 1);
    return true;
}

bool TCapiWriteStruct::SetWord(size_t offset, uint16_t value) {
    if (!reserve(offset, 2)) {
        return false;
    }
    buffer_[offset] = static_cast<uint8_t>(value);
    buffer_[offset + 1] = static_cast<uint8_t>(value >> 8);
    wrote(offset + 2);
    return true;
}

bool TCapiWriteStruct::SetDWord(size_t offset, uint32_t value) {
    if (!reserve(offset, 4)) {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        buffer_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    wrote(offset + 4);
    return true;
}

bool TCapiWriteStruct::SetString(size_t offset, std::string_view text) {
    // The terminating zero counts towards the limit though not towards the length, and a later
    // write at the end offset replaces it.
    if (!reserve(offset, text.size() + 1)) {
        return false;
    }
    std::copy(text.begin(), text.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
    buffer_[offset + text.size()] = 0;
    wrote(offset + text.size());
    return true;
}

bool TCapiWriteStruct::SetBytes(size_t offset, std::span<const uint8_t> bytes) {
    // The bytes must not lie in this writer's own buffer, because growing it may move them before
    // the copy.
    if (!reserve(offset, bytes.size())) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
    wrote(offset + bytes.size());
    return true;
}

size_t TCapiWriteStruct::SetStruct(size_t offset, CapiStructRef source) {
    static constexpr uint8_t kEmpty[1] = {0};
    if (source.empty()) {
        return SetBytes(offset, kEmpty) ? 1 : 0;
    }
    const size_t size = capiStructWireSize(source);
    if (size == 0) {
        return 0;
    }
    // Copying only the wire size drops the extra 0 byte that GetData puts behind a struct.
    return SetBytes(offset, source.first(size)) ? size : 0;
}

size_t TCapiWriteStruct::SetStructContents(size_t offset, CapiStructRef source) {
    TCapiReadStruct reader;
    if (source.empty() || !reader.Parse(source)) {
        return 0;
    }
    return SetBytes(offset, reader.Data()) ? reader.DataLength() : 0;
}

bool TCapiWriteStruct::GetData(CapiHeldStruct& out) {
    out.clear();
    if (length_ == 0) {
        prefix_ = 1;
        out.push_back(0);
        return false;
    }
    // 255 is the mark of the long prefix, so a length of 254 is the last that fits one byte. Data
    // of 254 bytes gives 256 bytes in all, 255 gives 259, the closing 0 included.
    if (length_ >= 255) {
        prefix_ = 3;
        out.reserve(size_t{length_} + 4);
        out.push_back(0xFF);
        out.push_back(static_cast<uint8_t>(length_));
        out.push_back(static_cast<uint8_t>(length_ >> 8));
    } else {
        prefix_ = 1;
        out.reserve(size_t{length_} + 2);
        out.push_back(static_cast<uint8_t>(length_));
    }
    out.insert(out.end(), buffer_.begin(), buffer_.begin() + length_);
    out.push_back(0);
    return true;
}

void FreeCapiStruct(CapiHeldStruct& held) {
    held.clear();
    held.shrink_to_fit();
}

void CopyCapiStruct(CapiHeldStruct& dest, CapiStructRef source) {
    // Dest is released before source is read, so source must not be a view of dest.
    FreeCapiStruct(dest);
    const size_t size = capiStructWireSize(source);
    if (size > 1) {
        dest.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(size));
    }
}

}  // namespace korvane
