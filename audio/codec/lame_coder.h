#pragma once
// TLameVersion and TLameCoder: the encoder library's version and the encoder settings
// component that prepares and drives one encoder stream.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/codec/lame_interface.h"
#include "foundation/component.h"

namespace korvane {

enum class MPEG_QUALITY : std::int32_t {
    NORMAL_QUALITY = LQP_NORMAL_QUALITY,
    LOW_QUALITY = LQP_LOW_QUALITY,
    HIGH_QUALITY = LQP_HIGH_QUALITY,
    VOICE_QUALITY = LQP_VOICE_QUALITY,
};

enum class TLameMode : std::int32_t {
    STEREO = BE_MP3_MODE_STEREO,
    JSTEREO = BE_MP3_MODE_JSTEREO,
    DUALCHANNEL = BE_MP3_MODE_DUALCHANNEL,
    MONO = BE_MP3_MODE_MONO,
};

class TLameVersion {
  public:
    // Reads the version record when the library can be loaded (all zero otherwise).
    TLameVersion();

    std::uint8_t DLLMajorVersion() const { return record_.byDLLMajorVersion; }
    std::uint8_t DLLMinorVersion() const { return record_.byDLLMinorVersion; }
    std::uint8_t MajorVersion() const { return record_.byMajorVersion; }
    std::uint8_t MinorVersion() const { return record_.byMinorVersion; }
    const TBeVersion& Record() const { return record_; }

    void Assign(const TLameVersion& other) { record_ = other.record_; }

  private:
    TBeVersion record_;
};

class TLameCoder : public TComponent {
  public:
    using TProcessFileEvent =
        std::function<void(TComponent* sender, std::uint16_t num, const std::string& fileName)>;
    using TProgressEvent = std::function<void(TComponent* sender, std::uint16_t percentComplete)>;
    using TNotifyEvent = std::function<void(TComponent* sender)>;

    explicit TLameCoder(TComponent* owner = nullptr);
    ~TLameCoder() override;

    int SampleRate() const { return sampleRate_; }
    void SetSampleRate(int v) { sampleRate_ = v; }
    int ReSampleRate() const { return reSampleRate_; }
    void SetReSampleRate(int v) { reSampleRate_ = v; }
    int Bitrate() const { return bitrate_; }
    void SetBitrate(int v) { bitrate_ = v; }
    int MaxBitrate() const { return maxBitrate_; }
    void SetMaxBitrate(int v) { maxBitrate_ = v; }
    MPEG_QUALITY Quality() const { return quality_; }
    void SetQuality(MPEG_QUALITY v) { quality_ = v; }
    bool Private() const { return private_; }
    void SetPrivate(bool v) { private_ = v; }
    bool CRC() const { return crc_; }
    void SetCRC(bool v) { crc_ = v; }
    TLameMode Mode() const { return mode_; }
    void SetMode(TLameMode v) { mode_ = v; }
    bool Copyright() const { return copyright_; }
    void SetCopyright(bool v) { copyright_ = v; }
    bool Original() const { return original_; }
    void SetOriginal(bool v) { original_ = v; }
    bool WriteVBRHeader() const { return writeVbrHeader_; }
    void SetWriteVBRHeader(bool v) { writeVbrHeader_ = v; }
    bool EnableVBR() const { return enableVbr_; }
    // Also sets WriteVBRHeader to the same value.
    void SetEnableVBR(bool v);
    int VBRQuality() const { return vbrQuality_; }
    void SetVBRQuality(int v) { vbrQuality_ = v; }
    const std::vector<std::string>& InputFiles() const { return inputFiles_; }
    // Also fills OutputFiles with each name's extension changed to DefaultExt.
    void SetInputFiles(const std::vector<std::string>& files);
    const std::vector<std::string>& OutputFiles() const { return outputFiles_; }
    void SetOutputFiles(const std::vector<std::string>& files) { outputFiles_ = files; }
    const TLameVersion& LameVersion() const { return version_; }
    const std::string& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const std::string& v) { defaultExt_ = v; }
    const std::string& Mp3FileName() const { return mp3FileName_; }
    void SetMp3FileName(const std::string& v) { mp3FileName_ = v; }

    // Copies SampleRate through VBRQuality.
    void Assign(const TLameCoder& other);

    // Opens an encoder stream with the current settings. Returns the interface's result
    // (also kept as LastResult); on success an output buffer of the stream's size is held.
    std::uint32_t PrepareStream();
    std::uint32_t EncodeChunk(const std::int16_t* samples, std::uint32_t count,
                              std::uint8_t* output, std::uint32_t& outputBytes);
    // The last frames of the stream.
    std::uint32_t FinishStream(std::uint8_t* output, std::uint32_t& outputBytes);
    // After FinishStream: the info tag frame to write over the stream's first frame.
    std::uint32_t InfoTagFrame(std::uint8_t* output, std::uint32_t& outputBytes);
    // Releases the output buffer and closes the encoder stream.
    void CloseStream();

    std::uint32_t LastResult() const { return lastResult_; }
    // 16-bit values per chunk and output bytes per chunk of the prepared stream.
    std::uint32_t Samples() const { return samples_; }
    std::uint32_t BufferSize() const { return bufferSize_; }
    std::vector<std::uint8_t>& OutputBuffer() { return output_; }
    TLame_EncDllInterface& Library() { return library_; }

    // Published for batch conversion of InputFiles; no operation here fires them.
    TNotifyEvent OnBeginProcess;
    TNotifyEvent OnEndProcess;
    TProcessFileEvent OnBeginFile;
    TProcessFileEvent OnEndFile;
    TProgressEvent OnProgress;

  private:
    TBeConfig configuration() const;

    int sampleRate_ = 44100;
    int reSampleRate_ = 0;
    int bitrate_ = 128;
    int maxBitrate_ = 320;
    MPEG_QUALITY quality_ = MPEG_QUALITY::NORMAL_QUALITY;
    bool private_ = false;
    bool crc_ = true;
    TLameMode mode_ = TLameMode::STEREO;
    bool copyright_ = false;
    bool original_ = false;
    bool writeVbrHeader_ = false;
    bool enableVbr_ = false;
    int vbrQuality_ = 4;
    std::vector<std::string> inputFiles_;
    std::vector<std::string> outputFiles_;
    TLameVersion version_;
    std::string defaultExt_ = ".mp3";
    std::string mp3FileName_;

    TLame_EncDllInterface library_;
    HBE_STREAM stream_ = 0;
    std::uint32_t samples_ = 0;
    std::uint32_t bufferSize_ = 0;
    std::uint32_t lastResult_ = BE_ERR_SUCCESSFUL;
    std::vector<std::uint8_t> output_;
};

}  // namespace korvane
