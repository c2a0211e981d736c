/*
 * Chooses between an MP3 and a WAVE target when a file is opened, then passes writes to it through
 * the common TDataStream interface. Open finishes an earlier file first, and kind_ and fileName_
 * tell what was chosen.
 */
#include "audio/recorder/wav_mp3_select_stream.h"

#include <filesystem>

#include "audio/codec/lame_interface.h"
#include "audio/file/lame_stream.h"
#include "audio/file/pcm_to_mp3_stream.h"
#include "audio/file/wave_stream.h"

namespace korvane {

TWavMP3SelectStream::TWavMP3SelectStream() = default;

TWavMP3SelectStream::~TWavMP3SelectStream() {
    Close();
}

std::string TWavMP3SelectStream::WavFileNameOf(const std::string& fileName) {
    return std::filesystem::path(fileName).replace_extension(".wav").string();
}

void TWavMP3SelectStream::openWave(const std::string& fileName, const WaveFormatEx& format) {
    kind_ = kKindWave;
    auto wave = std::make_unique<TWaveStream>();
    wave->OpenWrite(fileName, 0, format);
    // Stored only after OpenWrite succeeded, so a throw leaves no target behind.
    target_ = std::move(wave);
    fileName_ = fileName;
}

void TWavMP3SelectStream::Open(const std::string& fileName, const WaveFormatEx& format,
                               bool useMp3) {
    Close();
    writeError_ = 0;
    if (!useMp3 || !LameEncoderAvailable()) {
        openWave(useMp3 ? WavFileNameOf(fileName) : fileName, format);
        return;
    }
    kind_ = kKindMp3;
    auto mp3 = std::make_unique<TPCMToMP3Stream>();
    try {
        mp3->Open(fileName, format);
    } catch (const ELameEncoderError&) {
        // The encoder is there but cannot take this recording: keep it as WAVE.
        openWave(WavFileNameOf(fileName), format);
        return;
    }
    target_ = std::move(mp3);
    fileName_ = fileName;
}

void TWavMP3SelectStream::Write(const void* buffer, int count, int& done) {
    done = 0;
    if (target_) {
        target_->Write(buffer, count, done);
    }
}

bool TWavMP3SelectStream::Close() {
    if (!target_) {
        return true;
    }
    const bool ok = target_->Close();
    // Kept before the target is freed, so WriteError still answers afterwards.
    writeError_ = target_->WriteError();
    target_.reset();
    return ok;
}

}  // namespace korvane
