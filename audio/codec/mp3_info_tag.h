#pragma once
// The info tag frame of a constant-rate MP3 stream, for streams whose frames are too small
// for the encoder library's own tag (16 kbit/s mono at 8 kHz has 144-byte frames). The tag
// frame is a frame of the stream's own version, layer, sample rate and channel mode at a
// bitrate large enough to hold a Xing "Info" block and a LAME extension; decoders skip it and
// take the frame count, the encoder delay and the padding of the last frame from it, so that
// a recording decodes to exactly the samples that were encoded. Bytes in, bytes out: no file,
// no library.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane {

// The largest MPEG audio frame (Layer III, 320 kbit/s at 32 kHz, with padding); a tag frame
// is never longer.
inline constexpr std::size_t kMp3MaxFrameBytes = 2881;

// A Layer III frame header.
struct Mp3FrameHeader {
    std::uint8_t bytes[4] = {};

    // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5.
    int Version() const { return (bytes[1] >> 3) & 3; }
    bool Protected() const { return (bytes[1] & 1) == 0; }
    int BitrateIndex() const { return bytes[2] >> 4; }
    int SampleRateIndex() const { return (bytes[2] >> 2) & 3; }
    // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono.
    int ChannelMode() const { return bytes[3] >> 6; }

    int Kbps() const;
    int SampleRate() const;
    // A frame's length without the padding byte.
    std::size_t FrameBytes() const;
    // The side information after the header (and after the CRC of a protected frame).
    std::size_t SideInfoBytes() const;
    // Whether a frame at this header's own bitrate has room for the library's info tag
    // behind the header, the CRC and the side information.
    bool HoldsInfoTag() const;
};

// The Layer III frame header at the start of bytes; nothing for anything else (another
// layer, a free or bad bitrate, a reserved sample rate, no sync).
std::optional<Mp3FrameHeader> ParseMp3FrameHeader(std::span<const std::uint8_t> bytes);

// The CRC-16 of the tag's checksums (polynomial 0x8005, bits reflected, starting at 0), on
// from crc over bytes.
std::uint16_t Mp3TagCrc(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

// What the filled tag tells.
struct Mp3InfoTagFields {
    std::uint32_t frames = 0;      // audio frames after the tag frame
    std::uint64_t audioBytes = 0;  // their bytes
    std::uint16_t musicCrc = 0;    // Mp3TagCrc of those bytes
    int encoderDelay = 0;          // samples the encoder put ahead of the first real one
    int padding = 0;               // samples after the last real one in the last frame
    std::string encoder;           // short name and version, e.g. "LAME3.100" (9 characters)
};

// The tag frame for a stream of audio's kind: without fields the blank placeholder (header
// and zeros, which decoders take as one frame of silence), with fields the filled tag. Empty
// when no frame of that kind can hold the tag.
std::vector<std::uint8_t> Mp3InfoTagFrame(const Mp3FrameHeader& audio,
                                          const std::optional<Mp3InfoTagFields>& fields = {});

// Follows the output of one encoder stream: decides at its first frame whether our tag frame
// goes ahead of it, and counts and checksums the audio bytes after it.
class Mp3InfoTagWriter {
  public:
    // wanted: the stream is to carry an info tag.
    explicit Mp3InfoTagWriter(bool wanted) : wanted_(wanted) {}

    // Every output of the stream, in order. Returns the placeholder to write ahead of this
    // output when it is the stream's first and its first frame has no room for the library's
    // own tag; nothing otherwise.
    std::vector<std::uint8_t> Follow(std::span<const std::uint8_t> output);
    // Whether the stream carries our tag frame.
    bool WritesTag() const { return ownTag_; }
    // The filled tag frame (empty when the stream carries none of ours).
    std::vector<std::uint8_t> Filled(std::uint32_t frames, int encoderDelay, int padding,
                                     const std::string& encoder) const;

  private:
    bool wanted_;
    bool started_ = false;
    bool ownTag_ = false;
    std::optional<Mp3FrameHeader> first_;
    std::uint64_t audioBytes_ = 0;
    std::uint16_t musicCrc_ = 0;
};

}  // namespace korvane
