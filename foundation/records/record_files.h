// Whole-file reads and crash-safe whole-file writes for the record store's table files.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "foundation/records/record_stream.h"
#include "platform/base/atomic_file.h"

namespace korvane {

// The largest table file that is read (a journal of many years stays far below it).
inline constexpr std::size_t kMaxTableFileSize = std::size_t{1} << 30;

// Reads a regular file whole. Throws ERecordStoreError naming the file and the cause.
RecordBytes ReadTableFile(const std::string& fileName);

// The bytes a load reads and a save writes at once for a table file of this size: a
// sixteenth of the file, within bounds. A large file goes in pieces big enough that reading
// and writing them costs few system calls; a small file's pieces stay a small part of the
// memory its records take.
std::size_t TableFilePieceBytes(std::size_t fileBytes);

// A table file read in pieces as a load goes on (pieces sized from the file's size when it
// was opened). Throws ERecordStoreError naming the file and the cause, as ReadTableFile does.
class TableFilePieces : public RecordPieces {
  public:
    explicit TableFilePieces(const std::string& fileName);
    std::size_t SizeAtOpen() const { return file_.sizeAtOpen(); }
    RecordReader& Reader() override { return reader_; }
    bool Fetch(std::size_t offset, std::size_t ahead) override;
    void Done() override;

  private:
    platform::FileInPieces file_;
    std::size_t pieceBytes_ = 0;
    RecordBytes bytes_;  // the bytes at hand, from the stream offset base_ on
    std::size_t base_ = 0;
    RecordReader reader_{{}};
};

// The lists are the user's own data: a table file is readable by its owner only, also one
// saved over a file that was open to others.
inline constexpr unsigned kTableFileMode = 0600;

// Writes Bytes to a temporary file in the target's folder (created when missing), flushes it
// to disk and renames it over the target, so that a crash or a full disk leaves either the
// old or the new file, never a cut one. The file is written with kTableFileMode whatever
// mode the file it replaces had; a symbolic link is replaced, never written through (its
// target stays as it is). The temp files of saves that
// died are removed first. Throws
// ERecordStoreError naming the file and the cause.
void WriteTableFile(const std::string& fileName, const RecordBytes& bytes);

// WriteTableFile with the content handed over in pieces: Produce calls Write with each piece
// in order (Write returns false once a write failed).
using TableFileWrite = std::function<bool(std::span<const std::uint8_t> piece)>;
void WriteTableFileStreamed(const std::string& fileName,
                            const std::function<void(const TableFileWrite& write)>& produce);

}  // namespace korvane
