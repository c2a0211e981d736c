#pragma once
// TLame_EncDllInterface: the MP3 encoder's stream interface (InitStream, EncodeChunk,
// DeinitStream, CloseStream, Version), implemented over the LAME library's own API in
// libmp3lame.so.0, which is loaded at run time. Without the library every call returns
// kBeErrNotLoaded and recordings fall back to WAVE files.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/base/shared_library.h"

namespace korvane {

// Results of the stream interface.
inline constexpr std::uint32_t BE_ERR_SUCCESSFUL = 0;
inline constexpr std::uint32_t BE_ERR_INVALID_FORMAT = 1;
inline constexpr std::uint32_t BE_ERR_INVALID_FORMAT_PARAMETERS = 2;
inline constexpr std::uint32_t BE_ERR_NO_MORE_HANDLES = 3;
inline constexpr std::uint32_t BE_ERR_INVALID_HANDLE = 4;
inline constexpr std::uint32_t BE_ERR_BUFFER_TOO_SMALL = 5;
// Returned by every call while the library is not loaded.
inline constexpr std::uint32_t kBeErrNotLoaded = 16;

inline constexpr std::uint32_t BE_CONFIG_LAME = 256;
inline constexpr std::uint32_t kBeConfigVersion = 1;
inline constexpr std::uint32_t kBeConfigSize = 331;

// Presets (the Quality property) and channel modes (the Mode property).
inline constexpr std::int32_t LQP_NORMAL_QUALITY = 0;
inline constexpr std::int32_t LQP_LOW_QUALITY = 1;
inline constexpr std::int32_t LQP_HIGH_QUALITY = 2;
inline constexpr std::int32_t LQP_VOICE_QUALITY = 3;
inline constexpr std::int32_t BE_MP3_MODE_STEREO = 0;
inline constexpr std::int32_t BE_MP3_MODE_JSTEREO = 1;
inline constexpr std::int32_t BE_MP3_MODE_DUALCHANNEL = 2;
inline constexpr std::int32_t BE_MP3_MODE_MONO = 3;

// The encoder configuration record, in the order of its fields.
struct TBeConfig {
    std::uint32_t dwConfig = BE_CONFIG_LAME;
    std::uint32_t dwStructVersion = kBeConfigVersion;
    std::uint32_t dwStructSize = kBeConfigSize;
    std::uint32_t dwSampleRate = 0;
    std::uint32_t dwReSampleRate = 0;  // 0: the input rate
    std::int32_t nMode = BE_MP3_MODE_STEREO;
    std::uint32_t dwBitrate = 0;     // kbit/s
    std::uint32_t dwMaxBitrate = 0;  // kbit/s, for variable bit rate
    std::int32_t nPreset = LQP_NORMAL_QUALITY;
    // MPEG version asked for; the library derives the real one from the sample rate (at
    // 8 kHz it writes MPEG-2.5).
    std::uint32_t dwMpegVersion = 1;
    std::uint32_t dwPsyModel = 0;
    std::uint32_t dwEmphasis = 0;
    std::int32_t bPrivate = 0;
    std::int32_t bCRC = 0;
    std::int32_t bCopyright = 0;
    std::int32_t bOriginal = 0;
    std::int32_t bWriteVBRHeader = 0;
    std::int32_t bEnableVBR = 0;
    std::int32_t nVBRQuality = 0;
};

// The library's version record.
struct TBeVersion {
    std::uint8_t byDLLMajorVersion = 0;  // of this interface
    std::uint8_t byDLLMinorVersion = 0;
    std::uint8_t byMajorVersion = 0;  // of the encoder
    std::uint8_t byMinorVersion = 0;
    std::uint8_t byDay = 0;  // release date, 0 when the library does not say
    std::uint8_t byMonth = 0;
    std::uint16_t wYear = 0;
    std::string zHomepage;
    std::uint8_t byAlphaLevel = 0;
    std::uint8_t byBetaLevel = 0;
    std::uint8_t byMMXEnabled = 0;
};

// An encoder stream handle; 0 is none.
using HBE_STREAM = std::uint32_t;

class TLame_EncDllInterface {
  public:
    // Version of this interface, reported as the DLL version.
    static constexpr std::uint8_t kInterfaceMajor = 1;
    static constexpr std::uint8_t kInterfaceMinor = 0;
    // The environment variable that names another library file (tests use it to hide the
    // library).
    static constexpr const char* kLibraryVariable = "KORVANE_LAME_LIBRARY";
    static constexpr const char* kDefaultLibrary = "libmp3lame.so.0";

    TLame_EncDllInterface();
    ~TLame_EncDllInterface();
    TLame_EncDllInterface(const TLame_EncDllInterface&) = delete;
    TLame_EncDllInterface& operator=(const TLame_EncDllInterface&) = delete;

    // Loads the library and binds every entry it needs; when one is missing the library is
    // let go again. Returns Loaded().
    bool Load();
    bool Loaded() const;
    // Closes the streams still open and lets the library go.
    void Unload();
    // Why the last Load failed ("" after a success).
    const std::string& LoadError() const { return loadError_; }

    // samples: 16-bit values per chunk (all channels); bufferSize: the output room a chunk
    // or the final flush needs.
    std::uint32_t InitStream(const TBeConfig& config, std::uint32_t& samples,
                             std::uint32_t& bufferSize, HBE_STREAM& stream);
    // sampleCount 16-bit values (interleaved for two channels, at most the samples of
    // InitStream); output has the bufferSize of InitStream.
    std::uint32_t EncodeChunk(HBE_STREAM stream, std::uint32_t sampleCount,
                              const std::int16_t* samples, std::uint8_t* output,
                              std::uint32_t& outputBytes);
    // The last frames.
    std::uint32_t DeinitStream(HBE_STREAM stream, std::uint8_t* output, std::uint32_t& outputBytes);
    // After DeinitStream: the filled info tag frame that belongs over the placeholder frame
    // the stream began with (outputBytes 0 when the stream carries no tag). The library's
    // own tag, or ours where its frames had no room for it.
    std::uint32_t InfoTagFrame(HBE_STREAM stream, std::uint8_t* output, std::uint32_t& outputBytes);
    std::uint32_t CloseStream(HBE_STREAM stream);
    // Zeroes the record, then fills it when the library is loaded.
    void Version(TBeVersion& version);

    // The loaded library's full path (case kept), at most 500 characters; "" when not loaded.
    std::string DllFileName() const;

    // The file name Load uses: $KORVANE_LAME_LIBRARY when set and not empty, else
    // libmp3lame.so.0.
    static std::string LibraryFileName();

  private:
    struct Api;
    struct Stream;

    // Checks the library and the handle; on success s is the stream.
    std::uint32_t streamOf(HBE_STREAM stream, Stream*& s);
    // The result for what an encoding call of the library made into output; our tag's
    // placeholder is put ahead of the stream's first frame.
    std::uint32_t passOn(Stream& s, int made, std::uint8_t* output, std::uint32_t& outputBytes);

    platform::SharedLibrary library_;
    std::unique_ptr<Api> api_;
    std::map<HBE_STREAM, std::unique_ptr<Stream>> streams_;
    HBE_STREAM nextStream_ = 1;
    std::string loadError_;
};

// True when the encoder library and every entry it needs are there.
bool LameEncoderAvailable();

}  // namespace korvane
