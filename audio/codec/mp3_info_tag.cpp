#include "audio/codec/mp3_info_tag.h"

#include <algorithm>
#include <array>

namespace korvane {
namespace {

// Layer III bitrates in kbit/s by index, for MPEG-1 and for MPEG-2 and 2.5.
constexpr std::array<int, 15> kMpeg1Kbps = {0,   32,  40,  48,  56,  64,  80, 96,
                                            112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 15> kMpeg2Kbps = {0,  8,  16, 24,  32,  40,  48, 56,
                                            64, 80, 96, 112, 128, 144, 160};
constexpr std::array<int, 3> kMpeg1Rates = {44100, 48000, 32000};

constexpr int kVersionMpeg1 = 3;
constexpr int kVersionReserved = 1;
constexpr int kLayer3 = 1;
constexpr int kChannelModeMono = 3;

// The Xing block: "Info", flags, frame count, byte count, 100 seek entries, quality.
constexpr std::size_t kXingBytes = 120;
// The LAME extension behind it, the tag's own CRC being its last two bytes.
constexpr std::size_t kLameExtensionBytes = 36;
// The library's convention: the block starts behind the side information as if the frame
// had no CRC (readers look for it there in every frame).
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kCrcBytes = 2;
// Xing flags: frame count, byte count, seek table and quality are present.
constexpr std::uint32_t kXingAllFields = 0x0F;
// LAME extension: tag revision 0, constant bit rate.
constexpr std::uint8_t kRevisionAndCbr = 0x01;

// The CRC-16 of every byte value: the bitwise reflected 0x8005 division, done once.
constexpr std::array<std::uint16_t, 256> kTagCrcOfByte = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned crc = b;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
        table[b] = static_cast<std::uint16_t>(crc);
    }
    return table;
}();

void putBe(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

// Misc byte of the LAME extension: the source sample rate class (bits 7-6) and the stereo
// mode (bits 4-2); noise shaping and the unwise-settings flag are left unsaid.
std::uint8_t sourceAndStereo(const Mp3FrameHeader& h) {
    const int rate = h.SampleRate();
    const int rateClass = rate <= 32000 ? 0 : rate == 44100 ? 1 : rate == 48000 ? 2 : 3;
    // Channel modes of the header as the extension numbers them.
    constexpr std::array<int, 4> kStereoMode = {1, 3, 2, 0};
    return static_cast<std::uint8_t>((rateClass << 6) | (kStereoMode[h.ChannelMode()] << 2));
}

void fill(std::vector<std::uint8_t>& frame, const Mp3FrameHeader& audio,
          const Mp3InfoTagFields& f) {
    const std::uint64_t streamBytes = frame.size() + f.audioBytes;
    const auto stream32 = static_cast<std::uint32_t>(std::min<std::uint64_t>(streamBytes, ~0u));
    std::uint8_t* x = frame.data() + kHeaderBytes + audio.SideInfoBytes();
    std::copy_n("Info", 4, x);
    putBe(x + 4, kXingAllFields, 4);
    putBe(x + 8, f.frames, 4);
    putBe(x + 12, stream32, 4);
    // A constant-rate stream: byte position grows with time.
    for (int i = 0; i < 100; ++i) {
        x[16 + i] = static_cast<std::uint8_t>(i * 256 / 100);
    }
    // Quality (x + 116) stays 0: it means nothing at a constant rate.
    std::uint8_t* l = x + kXingBytes;
    std::fill_n(l, 9, 0);
    std::copy_n(f.encoder.data(), std::min<std::size_t>(f.encoder.size(), 9), l);
    l[9] = kRevisionAndCbr;
    // Lowpass, peak, replay gains, encoding flags: unknown (0).
    l[20] = static_cast<std::uint8_t>(std::min(audio.Kbps(), 255));
    const auto delay = static_cast<std::uint32_t>(std::clamp(f.encoderDelay, 0, 0xFFF));
    const auto padding = static_cast<std::uint32_t>(std::clamp(f.padding, 0, 0xFFF));
    putBe(l + 21, (delay << 12) | padding, 3);
    l[24] = sourceAndStereo(audio);
    // MP3 gain, surround and preset: none (0).
    putBe(l + 28, stream32, 4);
    putBe(l + 32, f.musicCrc, 2);
    const std::size_t crcAt = static_cast<std::size_t>(l - frame.data()) + 34;
    putBe(l + 34, Mp3TagCrc({frame.data(), crcAt}), 2);
}

}  // namespace

int Mp3FrameHeader::Kbps() const {
    const auto& table = Version() == kVersionMpeg1 ? kMpeg1Kbps : kMpeg2Kbps;
    return BitrateIndex() < 15 ? table[BitrateIndex()] : 0;
}

int Mp3FrameHeader::SampleRate() const {
    if (SampleRateIndex() > 2) {
        return 0;
    }
    const int rate = kMpeg1Rates[SampleRateIndex()];
    return Version() == kVersionMpeg1 ? rate : Version() == 2 ? rate / 2 : rate / 4;
}

std::size_t Mp3FrameHeader::FrameBytes() const {
    const int rate = SampleRate();
    if (rate == 0) {
        return 0;
    }
    // 1152 samples per frame in MPEG-1, 576 in MPEG-2 and 2.5; 8 bits a byte.
    const int samplesPerByte = Version() == kVersionMpeg1 ? 144 : 72;
    return static_cast<std::size_t>(samplesPerByte * 1000 * Kbps() / rate);
}

std::size_t Mp3FrameHeader::SideInfoBytes() const {
    const bool mono = ChannelMode() == kChannelModeMono;
    if (Version() == kVersionMpeg1) {
        return mono ? 17 : 32;
    }
    return mono ? 9 : 17;
}

bool Mp3FrameHeader::HoldsInfoTag() const {
    const std::size_t crc = Protected() ? kCrcBytes : 0;
    return FrameBytes() >= kHeaderBytes + crc + SideInfoBytes() + kXingBytes + kLameExtensionBytes;
}

std::optional<Mp3FrameHeader> ParseMp3FrameHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderBytes) {
        return std::nullopt;
    }
    Mp3FrameHeader h;
    std::copy_n(bytes.begin(), kHeaderBytes, h.bytes);
    const bool sync = h.bytes[0] == 0xFF && (h.bytes[1] & 0xE0) == 0xE0;
    const int layer = (h.bytes[1] >> 1) & 3;
    if (!sync || h.Version() == kVersionReserved || layer != kLayer3 || h.Kbps() == 0 ||
        h.SampleRate() == 0) {
        return std::nullopt;
    }
    return h;
}

std::uint16_t Mp3TagCrc(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (const std::uint8_t b : bytes) {
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kTagCrcOfByte[(crc ^ b) & 0xFF]);
    }
    return crc;
}

std::vector<std::uint8_t> Mp3InfoTagFrame(const Mp3FrameHeader& audio,
                                          const std::optional<Mp3InfoTagFields>& fields) {
    const std::size_t needed =
        kHeaderBytes + audio.SideInfoBytes() + kXingBytes + kLameExtensionBytes;
    // The audio's header without CRC, padding and mode extension, at the smallest bitrate
    // whose frame holds the tag.
    Mp3FrameHeader tag = audio;
    tag.bytes[1] |= 0x01;
    tag.bytes[3] &= 0xCF;
    for (int index = 1; index < 15; ++index) {
        tag.bytes[2] = static_cast<std::uint8_t>((index << 4) | (audio.bytes[2] & 0x0D));
        if (tag.FrameBytes() >= needed && tag.FrameBytes() <= kMp3MaxFrameBytes) {
            std::vector<std::uint8_t> frame(tag.FrameBytes(), 0);
            std::copy_n(tag.bytes, kHeaderBytes, frame.begin());
            if (fields) {
                fill(frame, audio, *fields);
            }
            return frame;
        }
    }
    return {};
}

std::vector<std::uint8_t> Mp3InfoTagWriter::Follow(std::span<const std::uint8_t> output) {
    if (output.empty()) {
        return {};
    }
    std::vector<std::uint8_t> placeholder;
    if (!started_) {
        started_ = true;
        first_ = ParseMp3FrameHeader(output);
        if (wanted_ && first_ && !first_->HoldsInfoTag()) {
            placeholder = Mp3InfoTagFrame(*first_);
            ownTag_ = !placeholder.empty();
        }
    }
    // The count and the checksum are only for our own tag; the library keeps its own.
    if (!ownTag_) {
        return placeholder;
    }
    audioBytes_ += output.size();
    musicCrc_ = Mp3TagCrc(output, musicCrc_);
    return placeholder;
}

std::vector<std::uint8_t> Mp3InfoTagWriter::Filled(std::uint32_t frames, int encoderDelay,
                                                   int padding, const std::string& encoder) const {
    if (!WritesTag()) {
        return {};
    }
    return Mp3InfoTagFrame(
        *first_, Mp3InfoTagFields{frames, audioBytes_, musicCrc_, encoderDelay, padding, encoder});
}

}  // namespace korvane
