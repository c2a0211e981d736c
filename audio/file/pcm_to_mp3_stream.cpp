/*
 * Passes 16-bit PCM to an MP3 encoder stream that exists only between a successful Open and the
 * next Close or Open. Open checks the format, sets up the coder and prepares it; Write then
 * forwards to that stream, and Close finishes it and keeps its error code. Without a stream, Write
 * takes nothing and Close succeeds.
 */
#include "audio/file/pcm_to_mp3_stream.h"

namespace korvane {

TPCMToMP3Stream::TPCMToMP3Stream() = default;

TPCMToMP3Stream::~TPCMToMP3Stream() = default;

void TPCMToMP3Stream::Open(const std::string& fileName, const WaveFormatEx& format) {
    // Cleared before the checks, so after a refused Open WriteError() gives 0, not the previous
    // file's error.
    lame_.reset();
    writeError_ = 0;
    format_ = format;
    const auto refused = [&](std::uint32_t result) {
        return ELameEncoderError(TWaveFileProblem::EncoderRefuses,
                                 "MP3 encoder refuses " + std::to_string(format.nSamplesPerSec) +
                                     " Hz, " + std::to_string(format.wBitsPerSample) + " bit, " +
                                     std::to_string(format.nChannels) + " channel(s) (result " +
                                     std::to_string(result) + ")",
                                 fileName);
    };
    // A format the encoder cannot take is refused before the file is touched.
    if (format.wFormatTag != kWaveFormatPcm || format.wBitsPerSample != 16 ||
        (format.nChannels != 1 && format.nChannels != 2)) {
        throw refused(BE_ERR_INVALID_FORMAT);
    }
    auto stream = std::make_unique<TLameStream>(fileName);
    // The encoder stream is prepared once, with the recording's settings (none was made for
    // the coder's defaults).
    TLameCoder& coder = stream->Coder();
    coder.SetSampleRate(static_cast<int>(format.nSamplesPerSec));
    if (format.nChannels == 1) {
        coder.SetMode(TLameMode::MONO);
        coder.SetBitrate(16);
    } else {
        coder.SetMode(TLameMode::STEREO);
        coder.SetBitrate(24);
    }
    if (const std::uint32_t result = stream->Prepare(); result != BE_ERR_SUCCESSFUL) {
        // Must precede the throw: the local stream already belongs to fileName, and lame_ never
        // receives it.
        stream->Discard();
        throw refused(result);
    }
    lame_ = std::move(stream);
}

void TPCMToMP3Stream::Write(const void* buffer, int count, int& done) {
    done = 0;
    if (lame_) {
        lame_->Write(buffer, count, &done);
    }
}

void TPCMToMP3Stream::Read(void* buffer, int count, int& done) {
    done = 0;
    if (!lame_) {
        throw EStreamError("Read from stream not supported");
    }
    lame_->Read(buffer, count);
}

bool TPCMToMP3Stream::Close() {
    if (!lame_) {
        return true;
    }
    const bool ok = lame_->Finish();
    // Read after Finish, to include a failure while finishing, and before the reset, since
    // WriteError() falls back to this copy once lame_ is null.
    writeError_ = lame_->WriteError();
    lame_.reset();
    return ok;
}

}  // namespace korvane
