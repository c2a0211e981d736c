/*
 * Puts a format conversion between the caller and a wave file, or passes calls straight to
 * TWaveStream when none was asked for. Reading pulls file bytes into pending_, converts from its
 * front and keeps what was not used; writing converts into scratch_ and stores the result. The
 * converting_ and writing_ flags choose the path, and closing a converted recording first drains
 * the converter into the file.
 */
#include "audio/file/acm_stream.h"

#include "audio/file/file_open_error.h"

namespace korvane {

TAcmStream::TAcmStream() = default;

// The drain in Close needs acm_ and scratch_, which are gone by the time the base destructor runs,
// so it has to happen here.
TAcmStream::~TAcmStream() {
    TAcmStream::Close();
}

void TAcmStream::resetConversion() {
    acm_.Reset();
    pending_.clear();
    sourceDone_ = false;
    drained_ = false;
}

void TAcmStream::OpenRead(const std::string& fileName, int bufferSize) {
    // Close comes before the flags change, because it reads converting_ and writing_ to decide
    // whether the previous file still needs its last frames.
    Close();
    acm_.Close();
    resetConversion();
    converting_ = false;
    writing_ = false;
    TWaveStream::OpenRead(fileName, bufferSize);
}

void TAcmStream::OpenWrite(const std::string& fileName, int bufferSize,
                           const WaveFormatEx& format) {
    Close();
    acm_.Close();
    resetConversion();
    converting_ = false;
    writing_ = true;
    TWaveStream::OpenWrite(fileName, bufferSize, format);
}

void TAcmStream::OpenReadAs(const std::string& fileName, int bufferSize,
                            const WaveFormatEx& format) {
    // The file is opened plainly first, since its own format is known only then. converting_ stays
    // false until the converter is open, so a failure leaves no half-set conversion.
    OpenRead(fileName, bufferSize);
    bool realTime = false;
    if (!acm_.CanConvert(Format(), format, realTime) || !realTime || !acm_.Open(Format(), format)) {
        TWaveStream::Close();
        throw EFOpenError(kTextAcmUnsupported, fileName);
    }
    callerFormat_ = format;
    converting_ = true;
}

void TAcmStream::OpenWriteAs(const std::string& fileName, int bufferSize,
                             const WaveFormatEx& dataFormat, const WaveFormatEx& fileFormat) {
    // Checked before OpenWrite, so an unsupported pair of formats throws before the file is
    // created and before the stream's current file is closed.
    bool realTime = false;
    if (!acm_.CanConvert(dataFormat, fileFormat, realTime) || !realTime) {
        throw EFOpenError(kTextAcmUnsupported, fileName);
    }
    OpenWrite(fileName, bufferSize, fileFormat);
    // Has to follow OpenWrite, which closes acm_ and clears converting_.
    acm_.Open(dataFormat, fileFormat);
    callerFormat_ = dataFormat;
    converting_ = true;
}

bool TAcmStream::Close() {
    bool ok = true;
    if (converting_ && writing_ && IsOpen()) {
        // Let the rate converter give out its last frames.
        int produced = 0;
        // Each pass offers no input, marks it as the end and takes up to 4096 bytes. The loop
        // stops when nothing more comes out or the file takes less than it was given.
        do {
            scratch_.resize(4096);
            int used = 0;
            acm_.Convert(nullptr, 0, scratch_.data(), static_cast<int>(scratch_.size()), used,
                         produced, true);
            int written = 0;
            TWaveStream::Write(scratch_.data(), produced, written);
            ok = ok && written == produced;
        } while (produced > 0 && ok);
    }
    // Cleared so that a second Close does not drain again. The base Close then runs even if the
    // drain failed, and either failure gives false.
    converting_ = false;
    return TWaveStream::Close() && ok;
}

bool TAcmStream::Eof() {
    // The file's own end is not enough here: pending_ or the converter may still hold audio.
    return converting_ ? drained_ : TWaveStream::Eof();
}

// Fills pending_ up to want bytes and tells whether any were added. With 200 bytes held and 1000
// wanted it asks for 800; if 300 arrive, pending_ shrinks to 500 and the short read marks the
// source as done.
bool TAcmStream::topUpSource(std::size_t want) {
    if (sourceDone_ || pending_.size() >= want) {
        return false;
    }
    const std::size_t have = pending_.size();
    pending_.resize(want);
    int got = 0;
    TWaveStream::Read(pending_.data() + have, static_cast<int>(want - have), got);
    pending_.resize(have + static_cast<std::size_t>(got));
    if (got < static_cast<int>(want - have)) {
        sourceDone_ = true;
    }
    return got > 0;
}

void TAcmStream::Read(void* buffer, int count, int& done) {
    if (!converting_) {
        TWaveStream::Read(buffer, count, done);
        return;
    }
    done = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (done < count && !drained_) {
        // Asks how many file bytes the rest of the caller's buffer needs, so that little is read
        // ahead.
        const int want = acm_.SourceSize(count - done);
        const bool readMore = topUpSource(static_cast<std::size_t>(want));
        int used = 0;
        int produced = 0;
        acm_.Convert(pending_.data(), static_cast<int>(pending_.size()), out + done, count - done,
                     used, produced, sourceDone_);
        pending_.erase(pending_.begin(), pending_.begin() + used);
        done += produced;
        // No progress has two meanings. With the source done, the converter is empty and Eof
        // becomes true. Otherwise, if no bytes were added either, another pass would repeat the
        // same call forever, so the loop ends with a short count.
        if (used == 0 && produced == 0) {
            if (sourceDone_) {
                drained_ = true;
            }
            if (!readMore) {
                break;
            }
        }
    }
}

void TAcmStream::Write(const void* buffer, int count, int& done) {
    if (!converting_) {
        TWaveStream::Write(buffer, count, done);
        return;
    }
    done = 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (done < count) {
        scratch_.resize(static_cast<std::size_t>(acm_.DestSize(count - done)));
        int used = 0;
        int produced = 0;
        acm_.Convert(in + done, count - done, scratch_.data(), static_cast<int>(scratch_.size()),
                     used, produced);
        int written = 0;
        TWaveStream::Write(scratch_.data(), produced, written);
        // After a short write this piece is left out of done, and a pass that neither takes nor
        // gives anything ends the loop instead of spinning.
        if (written < produced || (used == 0 && produced == 0)) {
            break;
        }
        done += used;
    }
}

int TAcmStream::Seek(int offset, int origin) {
    // Bytes in pending_ belong to the old position and would otherwise be played before the start
    // of the file. While writing, the state is kept because it holds audio not yet stored.
    if (offset == 0 && origin == 0 && !writing_) {
        resetConversion();
    }
    return TWaveStream::Seek(offset, origin);
}

}  // namespace korvane
