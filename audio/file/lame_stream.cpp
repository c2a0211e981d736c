#include "audio/file/lame_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace korvane {
namespace {

std::string encoderProblem(TLameCoder& coder, std::uint32_t result) {
    const std::string& why = coder.Library().LoadError();
    return "MP3 encoder not usable (" + (why.empty() ? "result " + std::to_string(result) : why) +
           ")";
}

}  // namespace

TLameStream::TLameStream(const std::string& fileName) : fileName_(fileName) {
    if (!coder_.Library().Loaded()) {
        throw ELameEncoderError(TWaveFileProblem::EncoderMissing,
                                encoderProblem(coder_, kBeErrNotLoaded), fileName);
    }
    if (!file_.create(fileName)) {
        throw EFOpenError::OfErrno(errno, fileName);
    }
}

TLameStream::~TLameStream() {
    Finish();
}

std::uint32_t TLameStream::Prepare() {
    prepared_ = true;
    const std::uint32_t result = coder_.PrepareStream();
    if (result != BE_ERR_SUCCESSFUL) {
        failed_ = true;
    }
    streamStart_ = fileBytes_;
    held_.clear();
    held_.reserve(coder_.Samples());
    return result;
}

bool TLameStream::prepared() {
    if (!prepared_) {
        Prepare();
    }
    return !failed_ && coder_.Samples() > 0;
}

bool TLameStream::encode(const std::int16_t* samples, std::uint32_t count, int& written) {
    std::uint32_t bytes = 0;
    if (coder_.EncodeChunk(samples, count, coder_.OutputBuffer().data(), bytes) !=
        BE_ERR_SUCCESSFUL) {
        return false;
    }
    if (!writeOut(coder_.OutputBuffer().data(), bytes)) {
        return false;
    }
    written += static_cast<int>(bytes);
    return true;
}

bool TLameStream::writeOut(const std::uint8_t* data, std::uint32_t bytes) {
    if (failed_) {
        return false;
    }
    if (!file_.write(data, bytes)) {
        // A full disk: the file keeps the whole frames written before, and nothing follows.
        // A frame cut in half would end the stream with noise in some players.
        writeError_ = errno != 0 ? errno : EIO;
        failed_ = true;
        if (::ftruncate(file_.fd(), static_cast<off_t>(fileBytes_)) == 0) {
            ::lseek(file_.fd(), 0, SEEK_END);
        }
        return false;
    }
    fileBytes_ += bytes;
    return true;
}

int TLameStream::Write(const void* buffer, int count, int* pcmUsed) {
    int written = 0;
    const auto* samples = static_cast<const std::int16_t*>(buffer);
    bool going = file_.isOpen() && prepared();
    const std::uint32_t channels = coder_.Mode() == TLameMode::MONO ? 1 : 2;
    const std::uint32_t perChunk = coder_.Samples() / channels * channels;
    // Whole sample frames only: an odd byte or a lone left sample is not taken.
    const auto total = static_cast<std::uint32_t>(std::max(count, 0) / 2) / channels * channels;
    std::uint32_t done = 0;
    going = going && perChunk > 0;
    // The encoder is handed whole chunks: the recorders' 20 ms blocks are a fraction of one,
    // and each call of the encoder costs on top of the samples it encodes. What does not fill
    // a chunk yet is held for the next write (or the finish).
    if (going && !held_.empty()) {
        done = std::min(total, perChunk - static_cast<std::uint32_t>(held_.size()));
        held_.insert(held_.end(), samples, samples + done);
        if (held_.size() == perChunk) {
            going = encode(held_.data(), perChunk, written);
            held_.clear();
            if (!going) {
                done = 0;
            }
        }
    }
    while (going && total - done >= perChunk) {
        going = encode(samples + done, perChunk, written);
        if (going) {
            done += perChunk;
        }
    }
    if (going && done < total) {
        held_.assign(samples + done, samples + total);
        done = total;
    }
    if (pcmUsed != nullptr) {
        *pcmUsed = static_cast<int>(done * 2);
    }
    return written;
}

int TLameStream::Read(void*, int) {
    throw EStreamError("Read from stream not supported");
}

bool TLameStream::Finish() {
    if (!file_.isOpen()) {
        return !failed_;
    }
    if (prepared()) {
        int ignored = 0;
        if (!held_.empty()) {
            encode(held_.data(), static_cast<std::uint32_t>(held_.size()), ignored);
            held_.clear();
        }
        std::uint32_t bytes = 0;
        if (!failed_ &&
            coder_.FinishStream(coder_.OutputBuffer().data(), bytes) == BE_ERR_SUCCESSFUL) {
            writeOut(coder_.OutputBuffer().data(), bytes);
        }
        if (!failed_ &&
            coder_.InfoTagFrame(coder_.OutputBuffer().data(), bytes) == BE_ERR_SUCCESSFUL &&
            bytes > 0 && !file_.patch(streamStart_, coder_.OutputBuffer().data(), bytes)) {
            writeError_ = errno != 0 ? errno : EIO;
            failed_ = true;
        }
    }
    coder_.CloseStream();
    file_.close();
    return !failed_;
}

void TLameStream::Discard() {
    held_.clear();
    coder_.CloseStream();
    file_.closeAndRemoveIfCreated();
}

}  // namespace korvane
