#include "audio/codec/lame_interface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "audio/codec/mp3_info_tag.h"

namespace korvane {

// The part of the library's API the stream interface stands on, bound by name.
struct TLame_EncDllInterface::Api {
    using Flags = void*;
    using Setter = int (*)(Flags, int);

    Flags (*init)() = nullptr;
    int (*initParams)(Flags) = nullptr;
    int (*getFramesize)(Flags) = nullptr;
    int (*encodeBuffer)(Flags, const short*, const short*, int, unsigned char*, int) = nullptr;
    int (*encodeBufferInterleaved)(Flags, const short*, int, unsigned char*, int) = nullptr;
    int (*encodeFlush)(Flags, unsigned char*, int) = nullptr;
    int (*close)(Flags) = nullptr;
    std::size_t (*getLametagFrame)(Flags, unsigned char*, std::size_t) = nullptr;
    int (*getEncoderDelay)(Flags) = nullptr;
    int (*getEncoderPadding)(Flags) = nullptr;
    int (*getFrameNum)(Flags) = nullptr;
    const char* (*getVersion)() = nullptr;
    const char* (*getUrl)() = nullptr;
    Setter setInSamplerate = nullptr;
    Setter setOutSamplerate = nullptr;
    Setter setNumChannels = nullptr;
    Setter setMode = nullptr;
    Setter setBrate = nullptr;
    Setter setVbr = nullptr;
    Setter setVbrQ = nullptr;
    Setter setVbrMaxBitrate = nullptr;
    Setter setErrorProtection = nullptr;
    Setter setCopyright = nullptr;
    Setter setOriginal = nullptr;
    Setter setExtension = nullptr;
    Setter setWriteVbrTag = nullptr;
    Setter setQuality = nullptr;
    Setter setEmphasis = nullptr;

    // Binds every entry; names those missing, "" when all are there.
    std::string bind(const platform::SharedLibrary& library) {
        std::string missing;
        const auto entry = [&](auto& target, const char* name) {
            library.bind(name, target, missing);
        };
        entry(init, "lame_init");
        entry(initParams, "lame_init_params");
        entry(getFramesize, "lame_get_framesize");
        entry(encodeBuffer, "lame_encode_buffer");
        entry(encodeBufferInterleaved, "lame_encode_buffer_interleaved");
        entry(encodeFlush, "lame_encode_flush");
        entry(close, "lame_close");
        entry(getLametagFrame, "lame_get_lametag_frame");
        entry(getEncoderDelay, "lame_get_encoder_delay");
        entry(getEncoderPadding, "lame_get_encoder_padding");
        entry(getFrameNum, "lame_get_frameNum");
        entry(getVersion, "get_lame_version");
        entry(getUrl, "get_lame_url");
        entry(setInSamplerate, "lame_set_in_samplerate");
        entry(setOutSamplerate, "lame_set_out_samplerate");
        entry(setNumChannels, "lame_set_num_channels");
        entry(setMode, "lame_set_mode");
        entry(setBrate, "lame_set_brate");
        entry(setVbr, "lame_set_VBR");
        entry(setVbrQ, "lame_set_VBR_q");
        entry(setVbrMaxBitrate, "lame_set_VBR_max_bitrate_kbps");
        entry(setErrorProtection, "lame_set_error_protection");
        entry(setCopyright, "lame_set_copyright");
        entry(setOriginal, "lame_set_original");
        entry(setExtension, "lame_set_extension");
        entry(setWriteVbrTag, "lame_set_bWriteVbrTag");
        entry(setQuality, "lame_set_quality");
        entry(setEmphasis, "lame_set_emphasis");
        return missing;
    }
};

// One encoder stream: the library's flags object, what the interface told the caller, and
// our own info tag for a stream whose frames have no room for the library's.
struct TLame_EncDllInterface::Stream {
    explicit Stream(bool wantsTag) : infoTag(wantsTag) {}

    Api::Flags flags = nullptr;
    int channels = 1;
    std::uint32_t samples = 0;
    // The output room the library may fill; the caller's buffer has room for a tag frame
    // more.
    std::uint32_t libraryRoom = 0;
    std::uint32_t bufferSize = 0;
    Mp3InfoTagWriter infoTag;
};

namespace {

// The library's own variable-bit-rate mode numbers.
constexpr int kLameVbrOff = 0;
constexpr int kLameVbrDefault = 4;

// The library's quality (0 best .. 9 fastest) of each preset.
int qualityOfPreset(std::int32_t preset) {
    switch (preset) {
        case LQP_LOW_QUALITY:
            return 9;
        case LQP_HIGH_QUALITY:
            return 2;
        case LQP_VOICE_QUALITY:
            return 5;
        default:
            return 5;
    }
}

// The interface's result for what an encoding call of the library returned: the number of
// bytes it made, -1 for too little output room, another negative value for other trouble.
std::uint32_t produced(int made, std::uint32_t& outputBytes) {
    if (made < 0) {
        return made == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    outputBytes = static_cast<std::uint32_t>(made);
    return BE_ERR_SUCCESSFUL;
}

int asInt(std::uint32_t v) {
    return static_cast<int>(std::min<std::uint32_t>(v, std::numeric_limits<int>::max()));
}

}  // namespace

TLame_EncDllInterface::TLame_EncDllInterface() = default;

TLame_EncDllInterface::~TLame_EncDllInterface() {
    Unload();
}

std::string TLame_EncDllInterface::LibraryFileName() {
    const char* name = std::getenv(kLibraryVariable);
    return name != nullptr && *name != '\0' ? name : kDefaultLibrary;
}

bool TLame_EncDllInterface::Load() {
    Unload();
    loadError_.clear();
    const std::string name = LibraryFileName();
    std::string why;
    if (!library_.open(name, why)) {
        loadError_ = "cannot load the MP3 encoder \"" + name + "\": " + why;
        return false;
    }
    auto api = std::make_unique<Api>();
    const std::string missing = api->bind(library_);
    if (!missing.empty()) {
        loadError_ = "the MP3 encoder \"" + name + "\" has no entry " + missing;
        library_.close();
        return false;
    }
    api_ = std::move(api);
    return true;
}

bool TLame_EncDllInterface::Loaded() const {
    return library_.loaded();
}

void TLame_EncDllInterface::Unload() {
    while (!streams_.empty()) {
        CloseStream(streams_.begin()->first);
    }
    api_.reset();
    library_.close();
}

std::uint32_t TLame_EncDllInterface::streamOf(HBE_STREAM stream, Stream*& s) {
    if (!Loaded()) {
        return kBeErrNotLoaded;
    }
    const auto it = streams_.find(stream);
    if (it == streams_.end()) {
        return BE_ERR_INVALID_HANDLE;
    }
    s = it->second.get();
    return BE_ERR_SUCCESSFUL;
}

std::uint32_t TLame_EncDllInterface::InitStream(const TBeConfig& config, std::uint32_t& samples,
                                                std::uint32_t& bufferSize, HBE_STREAM& stream) {
    if (!Loaded()) {
        return kBeErrNotLoaded;
    }
    if (config.dwConfig != BE_CONFIG_LAME || config.dwStructVersion < kBeConfigVersion) {
        return BE_ERR_INVALID_FORMAT;
    }
    // A constant-bit-rate stream carries an info tag: it tells decoders the encoder delay and
    // the padding of the last frame, without which a recording plays about 0.2 s longer than
    // what was recorded. The VBR header flag governs the tag of variable-bit-rate streams.
    const bool wantsTag = config.bWriteVBRHeader || !config.bEnableVBR;
    auto s = std::make_unique<Stream>(wantsTag);
    s->flags = api_->init();
    if (s->flags == nullptr) {
        return BE_ERR_NO_MORE_HANDLES;
    }
    const Api& a = *api_;
    s->channels = config.nMode == BE_MP3_MODE_MONO ? 1 : 2;
    const std::uint32_t outRate =
        config.dwReSampleRate != 0 ? config.dwReSampleRate : config.dwSampleRate;
    a.setNumChannels(s->flags, s->channels);
    a.setInSamplerate(s->flags, asInt(config.dwSampleRate));
    a.setOutSamplerate(s->flags, asInt(outRate));
    a.setMode(s->flags, config.nMode);
    a.setBrate(s->flags, asInt(config.dwBitrate));
    a.setVbr(s->flags, config.bEnableVBR ? kLameVbrDefault : kLameVbrOff);
    a.setVbrQ(s->flags, config.nVBRQuality);
    a.setVbrMaxBitrate(s->flags, asInt(config.dwMaxBitrate));
    a.setErrorProtection(s->flags, config.bCRC ? 1 : 0);
    a.setCopyright(s->flags, config.bCopyright ? 1 : 0);
    a.setOriginal(s->flags, config.bOriginal ? 1 : 0);
    a.setExtension(s->flags, config.bPrivate ? 1 : 0);
    // The library writes the tag wherever its first frame has room for it; where it has not
    // (16 kbit/s mono), the stream carries ours.
    a.setWriteVbrTag(s->flags, wantsTag ? 1 : 0);
    a.setQuality(s->flags, qualityOfPreset(config.nPreset));
    a.setEmphasis(s->flags, asInt(config.dwEmphasis));
    if (a.initParams(s->flags) < 0) {
        a.close(s->flags);
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    const auto frameSize = static_cast<std::uint32_t>(a.getFramesize(s->flags));
    s->samples = frameSize * static_cast<std::uint32_t>(s->channels);
    // The library's own bound for the output of one call: 1.25 x samples per channel + 7200.
    s->libraryRoom = frameSize * 5 / 4 + 7200;
    s->bufferSize = s->libraryRoom + static_cast<std::uint32_t>(kMp3MaxFrameBytes);
    samples = s->samples;
    bufferSize = s->bufferSize;
    stream = nextStream_++;
    streams_[stream] = std::move(s);
    return BE_ERR_SUCCESSFUL;
}

std::uint32_t TLame_EncDllInterface::EncodeChunk(HBE_STREAM stream, std::uint32_t sampleCount,
                                                 const std::int16_t* samples, std::uint8_t* output,
                                                 std::uint32_t& outputBytes) {
    outputBytes = 0;
    Stream* s = nullptr;
    if (const std::uint32_t result = streamOf(stream, s); result != BE_ERR_SUCCESSFUL) {
        return result;
    }
    if (sampleCount > s->samples) {
        return BE_ERR_BUFFER_TOO_SMALL;
    }
    const int frames = static_cast<int>(sampleCount) / s->channels;
    const int room = static_cast<int>(s->libraryRoom);
    const int made = s->channels == 1
                         ? api_->encodeBuffer(s->flags, samples, samples, frames, output, room)
                         : api_->encodeBufferInterleaved(s->flags, samples, frames, output, room);
    return passOn(*s, made, output, outputBytes);
}

std::uint32_t TLame_EncDllInterface::DeinitStream(HBE_STREAM stream, std::uint8_t* output,
                                                  std::uint32_t& outputBytes) {
    outputBytes = 0;
    Stream* s = nullptr;
    if (const std::uint32_t result = streamOf(stream, s); result != BE_ERR_SUCCESSFUL) {
        return result;
    }
    return passOn(*s, api_->encodeFlush(s->flags, output, static_cast<int>(s->libraryRoom)), output,
                  outputBytes);
}

std::uint32_t TLame_EncDllInterface::InfoTagFrame(HBE_STREAM stream, std::uint8_t* output,
                                                  std::uint32_t& outputBytes) {
    outputBytes = 0;
    Stream* s = nullptr;
    if (const std::uint32_t result = streamOf(stream, s); result != BE_ERR_SUCCESSFUL) {
        return result;
    }
    // The stream began with our placeholder: it is what gets filled, whatever the library
    // says, so that the frame written over it is always one of the same length.
    if (s->infoTag.WritesTag()) {
        const char* version = api_->getVersion();
        const std::vector<std::uint8_t> frame =
            s->infoTag.Filled(static_cast<std::uint32_t>(std::max(api_->getFrameNum(s->flags), 0)),
                              api_->getEncoderDelay(s->flags), api_->getEncoderPadding(s->flags),
                              std::string("LAME") + (version != nullptr ? version : ""));
        std::copy(frame.begin(), frame.end(), output);
        outputBytes = static_cast<std::uint32_t>(frame.size());
        return BE_ERR_SUCCESSFUL;
    }
    const std::size_t needed = api_->getLametagFrame(s->flags, output, s->bufferSize);
    if (needed > s->bufferSize) {
        return BE_ERR_BUFFER_TOO_SMALL;
    }
    outputBytes = static_cast<std::uint32_t>(needed);
    return BE_ERR_SUCCESSFUL;
}

std::uint32_t TLame_EncDllInterface::passOn(Stream& s, int made, std::uint8_t* output,
                                            std::uint32_t& outputBytes) {
    const std::uint32_t result = produced(made, outputBytes);
    if (result != BE_ERR_SUCCESSFUL) {
        return result;
    }
    // The placeholder of our tag goes ahead of the stream's first frame, in the room the
    // library was not given.
    const std::vector<std::uint8_t> placeholder = s.infoTag.Follow({output, outputBytes});
    if (!placeholder.empty()) {
        std::memmove(output + placeholder.size(), output, outputBytes);
        std::copy(placeholder.begin(), placeholder.end(), output);
        outputBytes += static_cast<std::uint32_t>(placeholder.size());
    }
    return BE_ERR_SUCCESSFUL;
}

std::uint32_t TLame_EncDllInterface::CloseStream(HBE_STREAM stream) {
    Stream* s = nullptr;
    if (const std::uint32_t result = streamOf(stream, s); result != BE_ERR_SUCCESSFUL) {
        return result;
    }
    api_->close(s->flags);
    streams_.erase(stream);
    return BE_ERR_SUCCESSFUL;
}

void TLame_EncDllInterface::Version(TBeVersion& version) {
    version = TBeVersion{};
    if (!Loaded()) {
        return;
    }
    version.byDLLMajorVersion = kInterfaceMajor;
    version.byDLLMinorVersion = kInterfaceMinor;
    // "3.100" and the like.
    const char* text = api_->getVersion();
    unsigned major = 0;
    unsigned minor = 0;
    if (text != nullptr && std::sscanf(text, "%u.%u", &major, &minor) >= 1) {
        version.byMajorVersion = static_cast<std::uint8_t>(std::min(major, 255u));
        version.byMinorVersion = static_cast<std::uint8_t>(std::min(minor, 255u));
    }
    const char* url = api_->getUrl();
    version.zHomepage = url != nullptr ? std::string(url).substr(0, 128) : std::string();
}

std::string TLame_EncDllInterface::DllFileName() const {
    return library_.path().substr(0, 500);
}

bool LameEncoderAvailable() {
    TLame_EncDllInterface library;
    return library.Load();
}

}  // namespace korvane
