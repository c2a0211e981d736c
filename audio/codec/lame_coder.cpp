/*
 * Holds the encoder settings and one stream of the encoder library. PrepareStream turns the
 * settings into a configuration and obtains the handle that the encoding, finishing and tag calls
 * pass on, so it must succeed before them. CloseStream releases the handle and the output buffer.
 */
#include "audio/codec/lame_coder.h"

#include <filesystem>

namespace korvane {

TLameVersion::TLameVersion() {
    TLame_EncDllInterface library;
    // If the library does not load, record_ keeps its initial content.
    if (library.Load()) {
        library.Version(record_);
    }
}

TLameCoder::TLameCoder(TComponent* owner) : TComponent(owner) {
    library_.Load();
}

TLameCoder::~TLameCoder() {
    Destroying();
    // Must happen in the destructor body, while library_ still exists to close the handle.
    CloseStream();
}

void TLameCoder::SetEnableVBR(bool v) {
    enableVbr_ = v;
    // The header choice follows the VBR switch and replaces any earlier one.
    writeVbrHeader_ = v;
}

void TLameCoder::SetInputFiles(const std::vector<std::string>& files) {
    inputFiles_ = files;
    outputFiles_.clear();
    for (const std::string& name : files) {
        // Keeps both lists parallel by index. Only the last extension is replaced, so "a.b.wav"
        // keeps "a.b".
        outputFiles_.push_back(std::filesystem::path(name).replace_extension(defaultExt_).string());
    }
}

void TLameCoder::Assign(const TLameCoder& other) {
    // Only settings are copied. Copying stream_ too would leave two coders closing the same
    // handle.
    sampleRate_ = other.sampleRate_;
    reSampleRate_ = other.reSampleRate_;
    bitrate_ = other.bitrate_;
    maxBitrate_ = other.maxBitrate_;
    quality_ = other.quality_;
    private_ = other.private_;
    crc_ = other.crc_;
    mode_ = other.mode_;
    copyright_ = other.copyright_;
    original_ = other.original_;
    writeVbrHeader_ = other.writeVbrHeader_;
    enableVbr_ = other.enableVbr_;
    vbrQuality_ = other.vbrQuality_;
}

TBeConfig TLameCoder::configuration() const {
    TBeConfig c;
    c.dwSampleRate = static_cast<std::uint32_t>(sampleRate_);
    c.dwReSampleRate = static_cast<std::uint32_t>(reSampleRate_);
    // The enum values go to the library as plain numbers, so renumbering the enumerators would
    // change the encoding.
    c.nMode = static_cast<std::int32_t>(mode_);
    c.dwBitrate = static_cast<std::uint32_t>(bitrate_);
    c.dwMaxBitrate = static_cast<std::uint32_t>(maxBitrate_);
    c.nPreset = static_cast<std::int32_t>(quality_);
    c.dwMpegVersion = 1;
    c.dwPsyModel = 0;
    c.dwEmphasis = 0;
    c.bPrivate = private_;
    c.bCRC = crc_;
    c.bCopyright = copyright_;
    c.bOriginal = original_;
    c.bWriteVBRHeader = writeVbrHeader_;
    c.bEnableVBR = enableVbr_;
    c.nVBRQuality = vbrQuality_;
    return c;
}

std::uint32_t TLameCoder::PrepareStream() {
    // Without this a second call would overwrite stream_ and lose the open handle.
    CloseStream();
    lastResult_ = library_.InitStream(configuration(), samples_, bufferSize_, stream_);
    if (lastResult_ == BE_ERR_SUCCESSFUL) {
        output_.assign(bufferSize_, 0);
    } else {
        stream_ = 0;
        samples_ = bufferSize_ = 0;
    }
    return lastResult_;
}

std::uint32_t TLameCoder::EncodeChunk(const std::int16_t* samples, std::uint32_t count,
                                      std::uint8_t* output, std::uint32_t& outputBytes) {
    return library_.EncodeChunk(stream_, count, samples, output, outputBytes);
}

std::uint32_t TLameCoder::FinishStream(std::uint8_t* output, std::uint32_t& outputBytes) {
    // The handle stays set afterwards, so CloseStream is still needed to release it.
    return library_.DeinitStream(stream_, output, outputBytes);
}

std::uint32_t TLameCoder::InfoTagFrame(std::uint8_t* output, std::uint32_t& outputBytes) {
    return library_.InfoTagFrame(stream_, output, outputBytes);
}

void TLameCoder::CloseStream() {
    output_.clear();
    output_.shrink_to_fit();
    // Zero means no stream, which makes repeated closing harmless.
    if (stream_ != 0) {
        library_.CloseStream(stream_);
        stream_ = 0;
    }
    samples_ = bufferSize_ = 0;
}

}  // namespace korvane
