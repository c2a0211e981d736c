/*
 * Loads table files whole or piece by piece and saves them by replacing the old file. On a
 * piecewise load, the constructor opens the file and fixes the piece size, Fetch slides a window
 * of bytes forward under one reader, and Done releases the window. Read failures are sorted into
 * those of the machine and those of the file, because only the latter say anything about the file
 * itself.
 */
#include "foundation/records/record_files.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/base/atomic_file.h"

namespace korvane {

namespace {

constexpr std::size_t kSmallestReadPiece = 16 * 1024;
constexpr std::size_t kLargestReadPiece = 64 * 1024;

// The cause of a read that failed with errno `error` when it is the machine's, not the
// file's.
std::optional<ETableUnreadable::Cause> machineReadFailure(int error) {
    switch (error) {
        case ENOMEM:
        case ENOBUFS:
            return ETableUnreadable::Cause::Memory;
        case EMFILE:
        case ENFILE:
            return ETableUnreadable::Cause::Descriptors;
        case EIO:
            return ETableUnreadable::Cause::ReadError;
        default:
            return std::nullopt;
    }
}

void throwUnlessRead(const platform::IoResult& read) {
    // Tested first because ETableUnreadable tells callers that the stored records aren't shown to
    // be damaged and must not be saved over. The general error below would lose that distinction.
    if (const auto cause = machineReadFailure(read.error)) {
        throw ETableUnreadable(*cause, read.detail);
    }
    if (!read.ok()) {
        const char* advice = read.error == EFBIG ? "is it the right file?"
                                                 : "check the path and the file's permissions";
        throw ERecordStoreError(read.detail + " (" + advice + ")", read);
    }
}

}  // namespace

RecordBytes ReadTableFile(const std::string& fileName) {
    RecordBytes content;
    throwUnlessRead(platform::readWholeFile(fileName, kMaxTableFileSize, content));
    return content;
}

std::size_t TableFilePieceBytes(std::size_t fileBytes) {
    // Files up to 256 KiB get pieces of 16 KiB, a file of 512 KiB gets 32 KiB, and from 1 MiB on
    // the piece stays at 64 KiB.
    return std::clamp(fileBytes / 16, kSmallestReadPiece, kLargestReadPiece);
}

TableFilePieces::TableFilePieces(const std::string& fileName) {
    throwUnlessRead(file_.open(fileName, kMaxTableFileSize));
    pieceBytes_ = TableFilePieceBytes(file_.sizeAtOpen());
}

bool TableFilePieces::Fetch(std::size_t offset, std::size_t ahead) {
    // An offset just at the end of the window is allowed: everything is dropped and reading goes
    // on from there. Offsets before the window can't be served, as those bytes are gone.
    if (file_.atEnd() || offset < base_ || offset > base_ + bytes_.size()) {
        return false;
    }
    // The bytes before Offset are done with; what follows it stays and more is read behind.
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset - base_));
    base_ = offset;
    // With base_ 1000, 500 bytes at hand, offset 1400 and a piece of 16384, 400 bytes are dropped,
    // 100 stay and up to 16284 are read behind them. A larger Ahead raises the target, so a long
    // record can fit.
    const std::size_t wanted = std::max(ahead, pieceBytes_);
    if (bytes_.size() < wanted) {
        throwUnlessRead(file_.readMore(bytes_, wanted - bytes_.size()));
    }
    // Erasing and appending move the bytes, so the old reader's view no longer holds. Assigning to
    // the same object keeps references handed out by Reader() valid; texts viewed through ReadText
    // before the call are not.
    reader_ = RecordReader(bytes_, base_);
    return true;
}

void TableFilePieces::Done() {
    base_ += bytes_.size();
    // Assigning a new vector gives the memory back, which clear() would not. base_ has moved on
    // first, so the empty reader still reports the position where the data ended.
    bytes_ = RecordBytes();
    reader_ = RecordReader({}, base_);
}

namespace {

void throwUnlessSaved(const platform::IoResult& saved) {
    if (!saved.ok()) {
        // The failure travels along with the text, which lets UserText explain it in the user's
        // language.
        throw ERecordStoreError(saved.detail +
                                    " (the old file is kept; check that the folder is writable "
                                    "and that the disk has room)",
                                saved);
    }
}

}  // namespace

void WriteTableFile(const std::string& fileName, const RecordBytes& bytes) {
    // A save that died left its temp file, as large as the table, beside the file.
    platform::removeStaleTempFiles(fileName);
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    throwUnlessSaved(platform::replaceOwnFile(fileName, content, kTableFileMode));
}

void WriteTableFileStreamed(const std::string& fileName,
                            const std::function<void(const TableFileWrite& write)>& produce) {
    platform::removeStaleTempFiles(fileName);
    const platform::ContentProducer content = [&produce](const platform::ContentWrite& write) {
        // Only adapts the piece type from bytes to characters, without copying. The result of
        // write is passed back so that the producer can stop once a write has failed.
        produce([&write](std::span<const std::uint8_t> piece) {
            return write(
                std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        });
    };
    throwUnlessSaved(platform::replaceOwnFileStreamed(fileName, content, kTableFileMode));
}

}  // namespace korvane
