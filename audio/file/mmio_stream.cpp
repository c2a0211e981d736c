#include "audio/file/mmio_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "audio/file/file_open_error.h"
#include "audio/file/riff_wave.h"
#include "platform/base/regular_file.h"

namespace korvane {
namespace {

static_assert(std::endian::native == std::endian::little,
              "sample data is passed to and from files unchanged");

}  // namespace

TMMIOStream::~TMMIOStream() {
    Close();
}

void TMMIOStream::Open(const std::string& fileName, int bufferSize, WaveFormatEx* format,
                       bool writeMode) {
    Close();
    bufferSize_ = bufferSize >= 1 && bufferSize <= kMaxBufferSize ? bufferSize : kDefaultBufferSize;
    buffer_.assign(static_cast<std::size_t>(bufferSize_), 0);
    next_ = end_ = 0;
    lastPeek_ = 0;
    bytesRead_ = 0;
    endOfData_ = false;
    writeFailed_ = false;
    writeError_ = 0;
    writeMode_ = writeMode;
    if (writeMode) {
        if (format == nullptr) {
            throw EFOpenError(kTextCannotWrite, fileName);
        }
        openWrite(fileName, *format);
    } else {
        openRead(fileName, format);
    }
}

void TMMIOStream::openRead(const std::string& fileName, WaveFormatEx* format) {
    if (const platform::IoResult opened = file_.openRead(fileName); !opened.ok()) {
        struct stat st {};
        if (opened.error == platform::kNotRegularFile && ::stat(fileName.c_str(), &st) == 0) {
            // Never waited on nor read: a FIFO or a device would hang or feed the player.
            throw EFOpenError(
                TWaveFileProblem::NotRegularFile,
                "it is " + platform::fileKindText(st.st_mode) + ", not a regular file", fileName);
        }
        // A folder cannot be opened, as ever.
        throw EFOpenError::OfErrno(opened.error, fileName);
    }
    try {
        FileByteSource source(file_.fd());
        const WaveDataLayout layout = ReadWaveHeader(source);
        format_ = layout.format;
        dataOffset_ = layout.dataOffset;
        dataSize_ = layout.dataSize;
    } catch (const EFOpenError& e) {
        file_.close();
        throw EFOpenError(e, fileName);
    }
    dataLoaded_ = 0;
    if (format != nullptr) {
        *format = format_;
    }
    fillBuffer();
    endOfData_ = end_ == 0;
}

void TMMIOStream::openWrite(const std::string& fileName, const WaveFormatEx& format) {
    if (format.cbSize > kWaveFormatMaxExtra) {
        throw EFOpenError(kTextCannotWrite, fileName);
    }
    if (!file_.create(fileName)) {
        throw EFOpenError::OfErrno(errno, fileName);
    }
    format_ = format;
    const std::vector<std::uint8_t> header = WaveHeaderBytes(format, 0);
    if (!file_.write(header.data(), header.size())) {
        const int error = errno;
        file_.closeAndRemoveIfCreated();
        throw EFOpenError(kTextCannotWrite, fileName, error);
    }
    dataOffset_ = header.size();
    dataSize_ = 0;
    sizesWrittenFor_ = 0;
    // Keep room for the pad byte after an odd data chunk.
    dataLimit_ = 0xFFFFFFFFull - RiffSizeFor(format, 0) - 1;
    const std::uint64_t perSecond = format.nAvgBytesPerSec > 0 ? format.nAvgBytesPerSec : 16000;
    sizeUpdateBytes_ = perSecond * kSizeUpdateSeconds;
}

bool TMMIOStream::Close() {
    if (!file_.isOpen()) {
        return true;
    }
    const bool ok = writeMode_ ? finishWrite() : true;
    file_.close();
    endOfData_ = false;
    return ok;
}

bool TMMIOStream::finishWrite() {
    if (writeFailed_) {
        return false;  // the header tells what the disk took since the failure
    }
    bool ok = flushBuffer();
    if (ok && (dataSize_ & 1u)) {
        const std::uint8_t pad = 0;
        ok = file_.write(&pad, 1);
        if (!ok) {
            failWrite(errno);
        }
    }
    if (ok && !writeSizes()) {
        failWrite(errno);
    }
    return !writeFailed_;
}

bool TMMIOStream::writeSizes() {
    // The data size goes first: a file cut off between the two writes still has a data chunk
    // that a reader takes to the end of the file.
    const auto dataSize = static_cast<std::uint32_t>(dataSize_);
    const bool ok = file_.patchLe32(DataSizeOffset(format_), dataSize) &&
                    file_.patchLe32(kRiffSizeOffset, RiffSizeFor(format_, dataSize));
    sizesWrittenFor_ = dataSize_;
    return ok;
}

void TMMIOStream::updateSizesWhenDue() {
    if (writeFailed_ || dataSize_ - sizesWrittenFor_ < sizeUpdateBytes_) {
        return;
    }
    if (flushBuffer() && !writeSizes()) {
        failWrite(errno);
    }
}

void TMMIOStream::failWrite(int error) {
    if (writeFailed_) {
        return;
    }
    writeFailed_ = true;
    writeError_ = error != 0 ? error : EIO;
    next_ = 0;
    // What the disk did not take is gone; the header is made to tell what it did take, in
    // whole sample frames, so that every reader sees the recording up to that point. Cutting
    // the file and rewriting its first bytes need no room on a full disk.
    struct stat st {};
    const std::uint64_t fileSize =
        ::fstat(file_.fd(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : dataOffset_;
    const std::uint64_t onDisk = fileSize > dataOffset_ ? fileSize - dataOffset_ : 0;
    const std::uint64_t frame = std::max<std::uint64_t>(format_.nBlockAlign, 1);
    std::uint64_t kept = std::min(onDisk, dataSize_) / frame * frame;
    // An odd data chunk needs a pad byte after it, which a full disk may not take.
    kept -= kept & 1u;
    if (::ftruncate(file_.fd(), static_cast<off_t>(dataOffset_ + kept)) == 0) {
        dataSize_ = kept;
    } else {
        dataSize_ = std::min(dataSize_, onDisk) & ~std::uint64_t{1};
    }
    writeSizes();
}

void TMMIOStream::fillBuffer() {
    next_ = end_ = 0;
    const std::uint64_t left = dataSize_ - dataLoaded_;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
    if (want == 0) {
        return;
    }
    FileByteSource source(file_.fd());
    end_ = source.readAt(dataOffset_ + dataLoaded_, buffer_.data(), want);
    dataLoaded_ += end_;
}

void TMMIOStream::Peek(void* buffer, int count, int& got) {
    got = 0;
    if (!file_.isOpen() || writeMode_ || count <= 0) {
        lastPeek_ = 0;
        return;
    }
    got = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), end_ - next_));
    std::memcpy(buffer, buffer_.data() + next_, static_cast<std::size_t>(got));
    lastPeek_ = got;
    if (got > 0) {
        endOfData_ = false;
    }
}

void TMMIOStream::Skip(int count) {
    if (!file_.isOpen() || writeMode_) {
        return;
    }
    const int n = std::max(std::min(count, lastPeek_), 0);
    next_ += static_cast<std::size_t>(n);
    lastPeek_ -= n;
    if (next_ >= end_) {
        fillBuffer();
        if (end_ == 0) {
            endOfData_ = true;
        }
    }
}

void TMMIOStream::Read(void* buffer, int count, int& done) {
    done = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (done < count) {
        int got = 0;
        Peek(out + done, count - done, got);
        if (got == 0) {
            break;
        }
        Skip(got);
        done += got;
    }
    bytesRead_ += done;
}

bool TMMIOStream::Rewind() {
    if (!file_.isOpen() || writeMode_) {
        return false;
    }
    dataLoaded_ = 0;
    bytesRead_ = 0;
    lastPeek_ = 0;
    fillBuffer();
    endOfData_ = end_ == 0;
    return true;
}

bool TMMIOStream::flushBuffer() {
    if (next_ == 0) {
        return !writeFailed_;
    }
    if (!file_.write(buffer_.data(), next_)) {
        failWrite(errno);
        return false;
    }
    next_ = 0;
    return true;
}

void TMMIOStream::Write(const void* buffer, int count, int& done) {
    done = 0;
    if (!file_.isOpen() || !writeMode_ || writeFailed_ || count <= 0) {
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const auto total = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), dataLimit_ - dataSize_));
    const std::uint64_t before = dataSize_;
    std::size_t taken = 0;
    while (taken < total) {
        const std::size_t n = std::min(total - taken, buffer_.size() - next_);
        std::memcpy(buffer_.data() + next_, in + taken, n);
        next_ += n;
        taken += n;
        dataSize_ += n;
        if (next_ == buffer_.size() && !flushBuffer()) {
            // Taken is what the file kept of this call's bytes (failWrite cut the size back).
            done = static_cast<int>(dataSize_ > before ? dataSize_ - before : 0);
            return;
        }
    }
    done = static_cast<int>(taken);
    updateSizesWhenDue();
}

}  // namespace korvane
