#include "audio/file/lame_stream.h"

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
    const std::uint32_t result = coder_.PrepareStream();
    if (result != BE_ERR_SUCCESSFUL) {
        throw ELameEncoderError(encoderProblem(coder_, result), fileName);
    }
    if (!file_.create(fileName)) {
        throw EFOpenError(MmioErrorText(MmioErrorCodeOfErrno(errno)), fileName);
    }
}

TLameStream::~TLameStream() {
    Finish();
}

std::uint32_t TLameStream::Prepare() {
    const std::uint32_t result = coder_.PrepareStream();
    if (result != BE_ERR_SUCCESSFUL) {
        failed_ = true;
    }
    streamStart_ = fileBytes_;
    return result;
}

int TLameStream::Write(const void* buffer, int count, int* pcmUsed) {
    int written = 0;
    int used = 0;
    const auto* samples = static_cast<const std::int16_t*>(buffer);
    const auto total = static_cast<std::uint32_t>(std::max(count, 0) / 2);
    const std::uint32_t perChunk = coder_.Samples();
    const std::uint32_t channels = coder_.Mode() == TLameMode::MONO ? 1 : 2;
    std::uint32_t done = 0;
    while (file_.isOpen() && !failed_ && perChunk > 0 && total - done >= channels) {
        const std::uint32_t n = std::min(total - done, perChunk) / channels * channels;
        std::uint32_t bytes = 0;
        if (coder_.EncodeChunk(samples + done, n, coder_.OutputBuffer().data(), bytes) !=
            BE_ERR_SUCCESSFUL) {
            break;
        }
        if (!file_.write(coder_.OutputBuffer().data(), bytes)) {
            failed_ = true;
            break;
        }
        fileBytes_ += bytes;
        written += static_cast<int>(bytes);
        used += static_cast<int>(n * 2);
        done += n;
    }
    if (pcmUsed != nullptr) {
        *pcmUsed = used;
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
    if (!failed_ && coder_.Samples() > 0) {
        std::uint32_t bytes = 0;
        if (coder_.FinishStream(coder_.OutputBuffer().data(), bytes) == BE_ERR_SUCCESSFUL &&
            !file_.write(coder_.OutputBuffer().data(), bytes)) {
            failed_ = true;
        }
        if (!failed_ &&
            coder_.InfoTagFrame(coder_.OutputBuffer().data(), bytes) == BE_ERR_SUCCESSFUL &&
            bytes > 0 && !file_.patch(streamStart_, coder_.OutputBuffer().data(), bytes)) {
            failed_ = true;
        }
    }
    coder_.CloseStream();
    file_.close();
    return !failed_;
}

void TLameStream::Discard() {
    coder_.CloseStream();
    file_.closeAndRemoveIfCreated();
}

}  // namespace korvane
