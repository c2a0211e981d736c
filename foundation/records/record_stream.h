// Byte streams of the record store: a reader over a stored table (file or registry value)
// and a writer that builds one. Integers are little-endian, texts are Windows-1252 bytes.
//
// The reader is lenient by design: a record cut short at the end of a stream is read as far
// as the bytes go (missing bytes read as zeros, a text ends at the stream's end), and a value
// out of its range is clamped, so that a damaged file never stops a load. The first
// irregularity is remembered with its offset, so that tools can refuse a damaged file and name
// the place. Irregularities that break a record (a field cut off by the stream's end, a text
// without its terminating zero, after which nothing stands where it belongs) are counted
// apart: a table keeps no record that broke (TJTable).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/user_error.h"
#include "platform/base/bytes.h"

namespace korvane {

class TRecordArena;

using RecordBytes = std::vector<std::uint8_t>;

// Raised for storage errors of the record store (files that cannot be opened, read or
// written, streams that cannot be loaded). A failure of the file carries its cause, which
// the user reads in the user's language.
class ERecordStoreError : public ELocalizedError {
  public:
    explicit ERecordStoreError(const std::string& text) : ELocalizedError(text) {}
    ERecordStoreError(const std::string& text, platform::IoResult failure)
        : ELocalizedError(text), failure_(std::move(failure)) {}
    // The file's failure; none (ok) for an error of the records themselves.
    const platform::IoResult& Failure() const { return failure_; }
    std::string UserText(const ResModule& language) const override;

  private:
    platform::IoResult failure_;
};

// A table file that is another table's file (its first bytes or its records show it); nothing
// of it is loaded.
class EWrongTableFile : public ERecordStoreError {
  public:
    EWrongTableFile(const std::string& text, std::string fileName)
        : ERecordStoreError(text), fileName_(std::move(fileName)) {}
    std::string UserText(const ResModule& language) const override;

  private:
    std::string fileName_;
};

// Stored records that could not be read for a reason of the machine, not of the records:
// memory ran short, no descriptor was left, the disk failed to read. Nothing shows them
// damaged, so they are left where they are (never set aside), and the table, which holds
// none of them, must not be saved over them. Nothing of them is loaded.
class ETableUnreadable : public ERecordStoreError {
  public:
    enum class Cause : std::uint8_t { Memory, Descriptors, ReadError };
    ETableUnreadable(Cause cause, const std::string& what)
        : ERecordStoreError(what), cause_(cause) {}
    Cause WhyUnread() const { return cause_; }

  private:
    Cause cause_;
};

// Where a stream stopped being well-formed, and how.
struct StreamIssue {
    std::size_t offset = 0;
    std::string what;
};

class RecordReader {
  public:
    // A reader over a piece of a longer stream names the piece's offset in the stream as
    // Base: positions, sizes and the offsets of irregularities are the stream's.
    explicit RecordReader(std::span<const std::uint8_t> data, std::size_t base = 0)
        : data_(data), base_(base) {}

    std::size_t Position() const { return base_ + pos_; }
    // Where the data at hand ends.
    std::size_t Size() const { return base_ + data_.size(); }
    bool AtEnd() const { return pos_ >= data_.size(); }
    // Moves to an offset within the data at hand (clamped to it).
    void Seek(std::size_t offset) {
        offset = offset > base_ ? offset - base_ : 0;
        pos_ = offset < data_.size() ? offset : data_.size();
    }

    // Fills Out from the stream; bytes beyond the stream's end read as zeros.
    void ReadBytes(std::span<std::uint8_t> out);
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    std::uint64_t ReadU64();
    double ReadF64();
    // The next N bytes (zeros beyond the stream's end) for a codec of a shared value type.
    template <std::size_t N>
    std::array<std::uint8_t, N> ReadArray() {
        std::array<std::uint8_t, N> block{};
        ReadBytes(block);
        return block;
    }

    // A zero-terminated text of at most MaxLen characters: reads one byte at a time and
    // stops after the zero byte, after MaxLen + 1 bytes or at the stream's end. The text is
    // the bytes before the zero (so at most MaxLen + 1 characters when no zero came).
    std::string ReadString(std::size_t maxLen);
    // The same text as ReadString, viewed in the stream's data (valid while the data is).
    std::string_view ReadText(std::size_t maxLen);
    // Reads past a text as ReadString does (noting the same irregularities), keeping nothing.
    void SkipString(std::size_t maxLen);

    // The first irregularity met so far (a field cut off by the stream's end, a text without
    // its terminating zero), or none for a well-formed stream.
    const std::optional<StreamIssue>& FirstIssue() const { return issue_; }
    // A value out of its range, read in place: the record's other fields are where they belong.
    void NoteIssue(std::size_t offset, std::string what);
    // An irregularity that breaks the record being read: bytes missing at the stream's end, or
    // a text that runs past its longest length (the fields after it are out of place).
    void NoteBreak(std::size_t offset, std::string what);
    // The first break noted since ForgetRecordBreak (a table calls it before each record).
    const std::optional<StreamIssue>& RecordBreak() const { return recordBreak_; }
    // The first irregularity of any kind noted since ForgetRecordBreak: a value out of its
    // range, which no writer of the layout gives, shows bytes of something else.
    const std::optional<StreamIssue>& RecordIssue() const { return recordIssue_; }
    // Whether the record's break is a text that runs on past its longest length with more
    // data behind it: no writer of the layout gives that, nor does a crash (which only cuts
    // the data's end off).
    bool RecordOverrun() const { return recordOverrun_; }
    void ForgetRecordBreak() {
        recordBreak_.reset();
        recordIssue_.reset();
        recordOverrun_ = false;
    }

    // Where the records read from this stream keep their texts while a table loads them
    // (the table's arena); none outside a load.
    TRecordArena* Arena() const { return arena_; }
    void SetArena(TRecordArena* arena) { arena_ = arena; }

  private:
    std::size_t StringLength(std::size_t maxLen, bool& terminated) const;
    void PassString(std::size_t start, std::size_t length, bool terminated, std::size_t maxLen);

    std::span<const std::uint8_t> data_;
    std::size_t base_ = 0;
    std::size_t pos_ = 0;
    std::optional<StreamIssue> issue_;
    std::optional<StreamIssue> recordBreak_;
    std::optional<StreamIssue> recordIssue_;
    bool recordOverrun_ = false;
    TRecordArena* arena_ = nullptr;
};

// The bytes a table loads: a stream held whole, or a file read in pieces as the load goes
// on, so that a large file is never all in memory at once.
class RecordPieces {
  public:
    virtual ~RecordPieces() = default;
    // The reader over the bytes at hand (the same object throughout).
    virtual RecordReader& Reader() = 0;
    // Makes the bytes at hand start at Offset (where the reader is, or a place it has passed
    // within the bytes at hand) and reach at least Ahead bytes further, or to the stream's
    // end; the reader is then at Offset. False, and no change, when no more bytes can come.
    virtual bool Fetch(std::size_t offset, std::size_t ahead) = 0;
    // The load has read all it will: the bytes at hand may go (before the table indexes what
    // it loaded, so that the two are not in memory at once).
    virtual void Done() {}
};

// A stream held whole.
class WholeRecordStream : public RecordPieces {
  public:
    explicit WholeRecordStream(RecordReader& reader) : reader_(reader) {}
    RecordReader& Reader() override { return reader_; }
    bool Fetch(std::size_t, std::size_t) override { return false; }

  private:
    RecordReader& reader_;
};

class RecordWriter {
  public:
    void WriteBytes(std::span<const std::uint8_t> bytes) { out_.bytes(bytes); }
    void WriteU8(std::uint8_t v) { out_.u8(v); }
    void WriteU16(std::uint16_t v) { out_.u16(v); }
    void WriteU32(std::uint32_t v) { out_.u32(v); }
    void WriteI32(std::int32_t v) { out_.i32(v); }
    void WriteF64(double v) { out_.f64(v); }

    // Writes Text up to its first zero character and at most MaxLen characters of it, then
    // one zero byte. Cutting to the reader's maximum keeps the following fields in place
    // whatever the text holds.
    void WriteString(std::string_view text, std::size_t maxLen);

    // The underlying writer, for the codecs of shared value types.
    ByteWriter& Raw() { return out_; }

    std::size_t Size() const { return out_.size(); }
    // Room for a stream of this size, so that writing it grows the buffer no more.
    void Reserve(std::size_t bytes) { out_.reserve(bytes); }
    const RecordBytes& Bytes() const { return out_.data(); }
    RecordBytes Take() { return out_.take(); }
    // Forgets what was written, keeping the room (a save streamed in pieces).
    void Clear() { out_.clear(); }

  private:
    ByteWriter out_;
};

}  // namespace korvane
