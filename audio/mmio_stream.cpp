/*
 * Reads or writes the sample data of a WAVE file through one buffer. Open parses the header and
 * loads the first block, or writes a header with data size 0. Reading goes through Peek and Skip,
 * and Skip refills the buffer once it is used up. Writing collects bytes until the buffer is full,
 * and Close writes the rest and then puts the real sizes into the header.
 */
#include "audio/mmio_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "audio/file_open_error.h"
#include "audio/riff_wave.h"
#include "foundation/bytes.h"

namespace korvane {
namespace {

static_assert(std::endian::native == std::endian::little,
              "sample data is passed to and from files unchanged");

// Borrows the descriptor and never closes it, so the short-lived instances in openRead and
// fillBuffer leave fd_ open.
class FileByteSource : public ByteSource {
  public:
    explicit FileByteSource(int fd) : fd_(fd) {
        struct stat st {};
        size_ = fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            // pread leaves the file position alone, and a short read just continues behind the
            // bytes already there.
            const ssize_t n = pread(fd_, static_cast<char*>(buffer) + done, count - done,
                                    static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // End of file and a read error both end the loop, so callers see them only as a count
            // that is too small.
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

  private:
    int fd_;
    std::uint64_t size_ = 0;
};

// Continues after partial writes. On false, some of the bytes may already be in the file.
bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Patches a header field at an absolute offset without moving the position at which writeAll
// appends.
bool writeLe32At(int fd, std::uint64_t offset, std::uint32_t value) {
    const std::vector<std::uint8_t> bytes = ByteWriter().u32(value).take();
    return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(bytes.size());
}

}  // namespace

// The result of Close is lost here; a writer that must know whether the file is complete calls
// Close itself first.
TMMIOStream::~TMMIOStream() {
    Close();
}

void TMMIOStream::Open(const std::string& fileName, int bufferSize, WaveFormatEx* format,
                       bool writeMode) {
    Close();
    // A size of 0, or one above the maximum, selects the default.
    bufferSize_ = bufferSize >= 1 && bufferSize <= kMaxBufferSize ? bufferSize : kDefaultBufferSize;
    buffer_.assign(static_cast<std::size_t>(bufferSize_), 0);
    // When reading, the unread bytes are those from next_ up to end_; when writing, next_ counts
    // the bytes waiting in the buffer.
    next_ = end_ = 0;
    lastPeek_ = 0;
    bytesRead_ = 0;
    endOfData_ = false;
    writeFailed_ = false;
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
    fd_ = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw EFOpenError(MmioErrorText(MmioErrorCodeOfErrno(errno)), fileName);
    }
    struct stat st {};
    // A directory can be opened read-only too, so the file type is checked separately.
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeFile();
        throw EFOpenError(MmioErrorText(kMmioErrCannotOpen), fileName);
    }
    try {
        FileByteSource source(fd_);
        const WaveDataLayout layout = ReadWaveHeader(source);
        format_ = layout.format;
        dataOffset_ = layout.dataOffset;
        dataSize_ = layout.dataSize;
    } catch (const EFOpenError& e) {
        closeFile();
        // ReadWaveHeader knows no file name, so its error is thrown again with the name added.
        throw EFOpenError(e.text(), fileName);
    }
    dataLoaded_ = 0;
    if (format != nullptr) {
        *format = format_;
    }
    // Loading at once lets an empty data chunk count as ended before the first Read.
    fillBuffer();
    endOfData_ = end_ == 0;
}

void TMMIOStream::openWrite(const std::string& fileName, const WaveFormatEx& format) {
    // Checked before open, because O_TRUNC would already have emptied an existing file.
    if (format.cbSize > kWaveFormatMaxExtra) {
        throw EFOpenError(kTextCannotWrite, fileName);
    }
    fd_ = open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        throw EFOpenError(MmioErrorText(MmioErrorCodeOfErrno(errno)), fileName);
    }
    format_ = format;
    const std::vector<std::uint8_t> header = WaveHeaderBytes(format, 0);
    if (!writeAll(fd_, header.data(), header.size())) {
        // closeFile and not Close, which would run finishWrite on the incomplete header.
        closeFile();
        unlink(fileName.c_str());
        throw EFOpenError(kTextCannotWrite, fileName);
    }
    dataOffset_ = header.size();
    dataSize_ = 0;
    // Keep room for the pad byte after an odd data chunk.
    dataLimit_ = 0xFFFFFFFFull - RiffSizeFor(format, 0) - 1;
}

bool TMMIOStream::Close() {
    if (fd_ < 0) {
        return true;
    }
    const bool ok = writeMode_ ? finishWrite() : true;
    // Runs even when finishWrite failed, so the failure is reported once and a second Close
    // returns true.
    closeFile();
    return ok;
}

bool TMMIOStream::finishWrite() {
    bool ok = flushBuffer();
    // The pad byte is not part of the data size: 5 sample bytes are stored as size 5 but take 6
    // bytes in the file.
    if (ok && (dataSize_ & 1u)) {
        const std::uint8_t pad = 0;
        ok = writeAll(fd_, &pad, 1);
    }
    const auto dataSize = static_cast<std::uint32_t>(dataSize_);
    ok = ok && writeLe32At(fd_, kRiffSizeOffset, RiffSizeFor(format_, dataSize)) &&
         writeLe32At(fd_, DataSizeOffset(format_), dataSize);
    // After a flush failed in Write the buffer is empty and flushBuffer succeeds here, so
    // writeFailed_ has to carry the earlier failure.
    return ok && !writeFailed_;
}

void TMMIOStream::closeFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    endOfData_ = false;
}

// Discards whatever is still buffered, so it may be called only when all of it is consumed or the
// position is being reset. The request is capped at the rest of the data chunk, which keeps later
// chunks from being read as samples.
void TMMIOStream::fillBuffer() {
    next_ = end_ = 0;
    const std::uint64_t left = dataSize_ - dataLoaded_;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
    if (want == 0) {
        return;
    }
    FileByteSource source(fd_);
    end_ = source.readAt(dataOffset_ + dataLoaded_, buffer_.data(), want);
    dataLoaded_ += end_;
}

void TMMIOStream::Peek(void* buffer, int count, int& got) {
    got = 0;
    if (fd_ < 0 || writeMode_ || count <= 0) {
        lastPeek_ = 0;
        return;
    }
    // Gives no more than the buffer still holds, even if the file has more; Read loops for that
    // reason.
    got = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), end_ - next_));
    std::memcpy(buffer, buffer_.data() + next_, static_cast<std::size_t>(got));
    lastPeek_ = got;
    if (got > 0) {
        endOfData_ = false;
    }
}

void TMMIOStream::Skip(int count) {
    if (fd_ < 0 || writeMode_) {
        return;
    }
    // Moves only over bytes the last Peek handed out: after a Peek of 10, Skip(4) and Skip(20)
    // advance by 4 and 6.
    const int n = std::max(std::min(count, lastPeek_), 0);
    next_ += static_cast<std::size_t>(n);
    lastPeek_ -= n;
    // Refilling as soon as the buffer is used up shows the end together with the last byte, not
    // one call later.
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
    // With 30 bytes buffered and 80 wanted, the first pass takes 30, Skip refills, and the second
    // takes 50.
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
    if (fd_ < 0 || writeMode_) {
        return false;
    }
    // Must be reset before fillBuffer, which reads from this position.
    dataLoaded_ = 0;
    bytesRead_ = 0;
    lastPeek_ = 0;
    fillBuffer();
    endOfData_ = end_ == 0;
    return true;
}

bool TMMIOStream::flushBuffer() {
    if (next_ == 0) {
        return true;
    }
    const bool ok = writeAll(fd_, buffer_.data(), next_);
    // Reset on failure too: the bytes are dropped, not retried, and writeFailed_ makes later Write
    // calls take nothing.
    next_ = 0;
    if (!ok) {
        writeFailed_ = true;
    }
    return ok;
}

void TMMIOStream::Write(const void* buffer, int count, int& done) {
    done = 0;
    if (fd_ < 0 || !writeMode_ || writeFailed_ || count <= 0) {
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    // Near the 32-bit size limit only part of count is taken, and done tells how much.
    const auto total = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), dataLimit_ - dataSize_));
    std::size_t taken = 0;
    while (taken < total) {
        const std::size_t n = std::min(total - taken, buffer_.size() - next_);
        std::memcpy(buffer_.data() + next_, in + taken, n);
        next_ += n;
        taken += n;
        // A full buffer is flushed at once, so the next pass finds free space; with none, n would
        // be 0 and the loop would not end.
        if (next_ == buffer_.size() && !flushBuffer()) {
            // What this call put into the lost buffer is not counted as taken.
            taken -= std::min(taken, n);
            break;
        }
    }
    dataSize_ += taken;
    done = static_cast<int>(taken);
}

}  // namespace korvane
