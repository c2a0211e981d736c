// Zero-terminated texts in fixed-width fields of the records exchanged with other processes.
//
// A field of width w holds at most w - 1 characters and a zero byte, zero-filled after the
// text (some records let a text fill all w bytes instead). A reader never looks past the field: a
// field whose w bytes hold no zero yields all w bytes, and never runs into the next field. Texts
// are Windows-1252 bytes, unchanged.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/base/bytes.h"

namespace korvane {

// Reads a text field of `width` bytes that may be full: the text up to its zero byte, or
// all `width` bytes.
inline std::string readFullWidthText(ByteReader& reader, std::size_t width) {
    std::string field = reader.chars(width);
    field.resize(std::min(field.find('\0'), field.size()));
    return field;
}

// Reads a zero-terminated text field of `width` bytes: at most width - 1 characters, also
// when the field holds no zero byte.
inline std::string readFixedText(ByteReader& reader, std::size_t width) {
    std::string field = readFullWidthText(reader, width);
    field.resize(std::min(field.size(), width - 1));
    return field;
}

// Writes `text` cut to width - 1 characters into a field of `width` bytes, zero-filled.
inline void writeFixedText(ByteWriter& writer, std::string_view text, std::size_t width) {
    const std::size_t length = std::min(text.size(), width - 1);
    writer.chars(text.substr(0, length)).fill(width - length);
}

// Writes `text` cut to `width` characters into a field of `width` bytes, zero-filled; a
// text that fills the field has no terminator.
inline void writeFullWidthText(ByteWriter& writer, std::string_view text, std::size_t width) {
    const std::size_t length = std::min(text.size(), width);
    writer.chars(text.substr(0, length)).fill(width - length);
}

// The bytes written to `writer` as a record of exactly N bytes; a different count is a
// fault of the record's writer (std::logic_error naming `what`).
template <std::size_t N>
std::array<std::uint8_t, N> fixedRecord(const ByteWriter& writer, const char* what) {
    const auto& bytes = writer.data();
    if (bytes.size() != N) {
        throw std::logic_error(std::string(what) + " came out as " + std::to_string(bytes.size()) +
                               " bytes instead of " + std::to_string(N));
    }
    std::array<std::uint8_t, N> record{};
    std::copy(bytes.begin(), bytes.end(), record.begin());
    return record;
}

// `text` cut to at most `maxLength` characters.
inline std::string cutText(std::string_view text, std::size_t maxLength) {
    return std::string(text.substr(0, std::min(text.size(), maxLength)));
}

// The text in `text` up to its first zero byte.
inline std::string untilZero(std::string_view text) {
    return std::string(text.substr(0, std::min(text.find('\0'), text.size())));
}

}  // namespace korvane
