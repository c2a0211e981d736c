/*
 * Decodes stored bytes leniently, notes where they are irregular, and writes texts so that they
 * can be read back. Every read moves pos_ forward without passing the end of the data, and the
 * noted offsets add base_ to count from the start of the whole stream. Problems go into two sets
 * of notes: one for the reader's lifetime, one that ForgetRecordBreak empties between records.
 */
#include "foundation/records/record_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/component.h"

namespace korvane {

void RecordReader::NoteIssue(std::size_t offset, std::string what) {
    // Each slot keeps its first entry only, since later irregularities often follow from it. The
    // text is copied here because the second slot may move it away.
    if (!recordIssue_) {
        recordIssue_ = StreamIssue{offset, what};
    }
    if (!issue_) {
        issue_ = StreamIssue{offset, std::move(what)};
    }
}

void RecordReader::NoteBreak(std::size_t offset, std::string what) {
    if (!recordBreak_) {
        recordBreak_ = StreamIssue{offset, what};
    }
    // A break counts as an issue too, so RecordIssue and FirstIssue also cover breaks.
    NoteIssue(offset, std::move(what));
}

void RecordReader::ReadBytes(std::span<std::uint8_t> out) {
    // Can't wrap around, because Seek and all reads keep pos_ at or below the data's size.
    const std::size_t available = data_.size() - pos_;
    const std::size_t n = std::min(out.size(), available);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0);
    if (n < out.size()) {
        // Noted before pos_ moves, so the offset is the field's start. An 8-byte field with 3
        // bytes left gets those 3 and five zeros.
        NoteBreak(base_ + pos_, "a " + std::to_string(out.size()) +
                                    "-byte field is cut off after " + std::to_string(n) +
                                    " bytes by the end of the data");
    }
    pos_ += n;
}

std::uint8_t RecordReader::ReadU8() {
    std::uint8_t b[1];
    ReadBytes(b);
    return b[0];
}

std::uint16_t RecordReader::ReadU16() {
    std::uint8_t b[2];
    ReadBytes(b);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t RecordReader::ReadU32() {
    std::uint8_t b[4];
    ReadBytes(b);
    // Each byte is widened before its shift; a top byte of 0x80 or more shifted by 24 as an int
    // would reach the sign bit.
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint64_t RecordReader::ReadU64() {
    // The halves are read in separate statements because the order of two reads within one
    // expression isn't fixed, and the low half comes first.
    const std::uint64_t low = ReadU32();
    const std::uint64_t high = ReadU32();
    return low | (high << 32);
}

double RecordReader::ReadF64() {
    return std::bit_cast<double>(ReadU64());
}

std::size_t RecordReader::StringLength(std::size_t maxLen, bool& terminated) const {
    // The text ends at the first zero within MaxLen + 1 bytes; found in one pass.
    const std::size_t window = std::min(data_.size() - pos_, maxLen + 1);
    const auto* begin = data_.data() + pos_;
    const auto* zero =
        window > 0 ? static_cast<const std::uint8_t*>(std::memchr(begin, 0, window)) : nullptr;
    terminated = zero != nullptr;
    return terminated ? static_cast<std::size_t>(zero - begin) : window;
}

void RecordReader::PassString(std::size_t start, std::size_t length, bool terminated,
                              std::size_t maxLen) {
    pos_ += length + (terminated ? 1 : 0);  // the zero belongs to the text
    if (terminated) {
        return;
    }
    // A length of maxLen + 1 means the full window held no zero, so the text overran. Anything
    // shorter means that the data ended first.
    if (length > maxLen) {
        recordOverrun_ = true;
        NoteBreak(base_ + start,
                  "a text has no terminating zero within " + std::to_string(maxLen + 1) + " bytes");
    } else {
        NoteBreak(base_ + start, "a text is cut off by the end of the data");
    }
}

std::string RecordReader::ReadString(std::size_t maxLen) {
    return std::string(ReadText(maxLen));
}

std::string_view RecordReader::ReadText(std::size_t maxLen) {
    if (pos_ < data_.size() && data_[pos_] == 0) {
        ++pos_;  // an empty text, the most common kind
        return {};
    }
    const std::size_t start = pos_;
    bool terminated = false;
    const std::size_t length = StringLength(maxLen, terminated);
    const std::string_view text(reinterpret_cast<const char*>(data_.data() + start), length);
    PassString(start, length, terminated, maxLen);
    return text;
}

void RecordReader::SkipString(std::size_t maxLen) {
    // Must consume exactly what ReadText does, this shortcut included, or the fields after a
    // skipped text would be read from the wrong place.
    if (pos_ < data_.size() && data_[pos_] == 0) {
        ++pos_;
        return;
    }
    const std::size_t start = pos_;
    bool terminated = false;
    const std::size_t length = StringLength(maxLen, terminated);
    PassString(start, length, terminated, maxLen);
}

void RecordWriter::WriteString(std::string_view text, std::size_t maxLen) {
    // The text ends at its first zero or after MaxLen characters, whichever comes first.
    text = text.substr(0, std::min(text.size(), maxLen));
    const void* zero = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
    if (zero != nullptr) {
        text =
            text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
    }
    out_.chars(text).u8(0);
}

std::string ERecordStoreError::UserText(const ResModule& language) const {
    // A file failure is explained from its own cause; other errors have only their message to
    // show.
    if (!failure_.ok()) {
        return FileFailureText(language, failure_);
    }
    return UserErrorText(language, std::runtime_error(what()));
}

std::string EWrongTableFile::UserText(const ResModule& language) const {
    constexpr std::uint32_t MSG_NOT_THIS_LISTS_FILE = 51194;
    return TComponentEx::ModuleResText(language, MSG_NOT_THIS_LISTS_FILE, PathForText(fileName_));
}

}  // namespace korvane
