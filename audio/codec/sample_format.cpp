/*
 * Reduces a wave format record to a sample layout and converts interleaved samples to and from
 * float by that layout, one value at a time. An extensible record is first resolved to a plain
 * format tag, so both kinds of record share the same choice of encoding. The two frame loops take
 * their offsets from the layout and leave the meaning of the bytes to a switch over the encoding.
 * They rely on a consistent layout, as DescribeWaveFormat returns it, and on buffers that hold
 * frames x channels values.
 */
#include "audio/codec/sample_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "audio/codec/g711.h"
#include "platform/base/bytes.h"

namespace korvane {
namespace {

// The GUID tail that KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT share after their tag.
constexpr std::array<std::uint8_t, 12> kSubFormatTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                         0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Two bytes of valid bits, four of channel mask and sixteen of sub-format GUID make 22.
constexpr std::size_t kExtensibleExtra = 22;

std::optional<SampleEncoding> pcmEncoding(int bits) {
    switch (bits) {
        case 8:
            return SampleEncoding::kUnsigned8;
        case 16:
            return SampleEncoding::kSigned16;
        case 24:
            return SampleEncoding::kSigned24;
        case 32:
            return SampleEncoding::kSigned32;
        default:
            return std::nullopt;
    }
}

std::optional<SampleEncoding> floatEncoding(int bits) {
    switch (bits) {
        case 32:
            return SampleEncoding::kFloat32;
        case 64:
            return SampleEncoding::kFloat64;
        default:
            return std::nullopt;
    }
}

// The format tag that a WAVE_FORMAT_EXTENSIBLE record stands for, 0 when its sub-format is
// neither PCM nor float.
std::uint16_t extensibleTag(const WaveFormatEx& format) {
    // A shorter record cannot hold all the fields read below. The 0 returned here matches no case
    // in encodingOf, so the format ends up unsupported.
    if (format.cbSize < kExtensibleExtra) {
        return 0;
    }
    ByteReader fields(std::span(format.extra.data(), format.cbSize), "WAVE_FORMAT_EXTENSIBLE");
    const std::uint16_t validBits = fields.u16();
    fields.skip(4);  // channel mask: every channel is mixed the same way
    const std::uint32_t tag = fields.u32();
    const auto tail = fields.bytes(kSubFormatTail.size());
    // Fewer valid bits than the container holds are accepted, and the samples are then read at the
    // full container width: 24 valid bits in a 32-bit container decode as 32-bit PCM. More valid
    // bits than the container has is a contradiction.
    if (validBits > format.wBitsPerSample ||
        !std::equal(kSubFormatTail.begin(), kSubFormatTail.end(), tail.begin())) {
        return 0;
    }
    // The tag is compared at its full 32 bits before it is narrowed, so a value such as 0x00010001
    // cannot pass for tag 1.
    return tag == kWaveFormatPcm || tag == kWaveFormatIeeeFloat ? static_cast<std::uint16_t>(tag)
                                                                : 0;
}

std::optional<SampleEncoding> encodingOf(const WaveFormatEx& format) {
    std::uint16_t tag = format.wFormatTag;
    if (tag == kWaveFormatExtensible) {
        tag = extensibleTag(format);
    }
    switch (tag) {
        case kWaveFormatPcm:
            return pcmEncoding(format.wBitsPerSample);
        case kWaveFormatIeeeFloat:
            return floatEncoding(format.wBitsPerSample);
        case kWaveFormatG711Alaw:
            // G.711 has one byte per sample, and the bytesPerSample derived later from the same
            // field depends on that.
            return format.wBitsPerSample == 8 ? std::optional(SampleEncoding::kG711Alaw)
                                              : std::nullopt;
        case kWaveFormatG711Mulaw:
            return format.wBitsPerSample == 8 ? std::optional(SampleEncoding::kG711Mulaw)
                                              : std::nullopt;
        default:
            return std::nullopt;
    }
}

// Little-endian sample values of count bytes.
std::uint64_t sampleBits(const std::uint8_t* p, int count) {
    std::uint64_t v = 0;
    // Goes from the last byte to the first, so the first ends up lowest: 0x34 0x12 gives 0x1234.
    // Assembling by shifts needs no alignment of p and does not depend on the byte order of the
    // machine.
    for (int i = count; i-- > 0;) {
        v = (v << 8) | p[i];
    }
    return v;
}

std::int32_t signed24(const std::uint8_t* p) {
    // The shift up puts the sample's sign bit at bit 31, and the signed shift down copies it into
    // the top byte: FF FF FF becomes 0xFFFFFF00 and then -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sampleBits(p, 3)) << 8) >> 8;
}

// Float samples of a file are kept within a range that mixing and rate conversion cannot
// overflow: far beyond full scale, which encoding clips anyway. NaN and infinity are silence.
float saneFloat(double v) {
    // The finiteness test has to come before the clamp, which would let a NaN through.
    return std::isfinite(v) ? static_cast<float>(std::clamp(v, -16.0, 16.0)) : 0.0f;
}

float decodeOne(SampleEncoding encoding, const std::uint8_t* p) {
    switch (encoding) {
        case SampleEncoding::kUnsigned8:
            // Unsigned 8-bit silence is 128, so 0 decodes to -1.0, 128 to 0.0 and 255 to
            // 0.9921875.
            return (p[0] - 128) / 128.0f;
        case SampleEncoding::kSigned16:
            return static_cast<std::int16_t>(sampleBits(p, 2)) / 32768.0f;
        case SampleEncoding::kSigned24:
            return static_cast<float>(signed24(p) / 8388608.0);
        case SampleEncoding::kSigned32:
            // The division is done in double, which holds every 32-bit integer exactly, so the
            // value is rounded only once, on the way to float.
            return static_cast<float>(static_cast<std::int32_t>(sampleBits(p, 4)) / 2147483648.0);
        case SampleEncoding::kFloat32:
            return saneFloat(std::bit_cast<float>(static_cast<std::uint32_t>(sampleBits(p, 4))));
        case SampleEncoding::kFloat64:
            return saneFloat(std::bit_cast<double>(sampleBits(p, 8)));
        case SampleEncoding::kG711Alaw:
            return G711AlawToLinear(p[0]) / 32768.0f;
        case SampleEncoding::kG711Mulaw:
            return G711MulawToLinear(p[0]) / 32768.0f;
    }
    return 0.0f;
}

// Rounds v x scale to the nearest integer within [-scale, scale - 1].
std::int64_t quantize(float v, double scale) {
    // Rounding comes before the limit, because the positive end has one step less than the
    // negative: at scale 32768, 1.0 gives 32768 and is limited to 32767, while -1.0 stays -32768.
    const double x = std::nearbyint(static_cast<double>(v) * scale);
    return static_cast<std::int64_t>(std::clamp(x, -scale, scale - 1));
}

// Stores the low count bytes of v, lowest first. A negative sample arrives sign-extended to 64
// bits and its low bytes are already the right two's complement: -2 in two bytes is FE FF.
void putBytes(std::uint8_t* p, std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

void encodeOne(SampleEncoding encoding, float v, std::uint8_t* p) {
    switch (encoding) {
        case SampleEncoding::kUnsigned8:
            p[0] = static_cast<std::uint8_t>(quantize(v, 128.0) + 128);
            break;
        case SampleEncoding::kSigned16:
            putBytes(p, static_cast<std::uint64_t>(quantize(v, 32768.0)), 2);
            break;
        case SampleEncoding::kSigned24:
            putBytes(p, static_cast<std::uint64_t>(quantize(v, 8388608.0)), 3);
            break;
        case SampleEncoding::kSigned32:
            putBytes(p, static_cast<std::uint64_t>(quantize(v, 2147483648.0)), 4);
            break;
        case SampleEncoding::kFloat32: {
            // Float output is not limited to full scale, so a mix that exceeds 1.0 keeps its peaks
            // here, unlike in the integer encodings.
            putBytes(p, std::bit_cast<std::uint32_t>(v), 4);
            break;
        }
        case SampleEncoding::kFloat64: {
            putBytes(p, std::bit_cast<std::uint64_t>(static_cast<double>(v)), 8);
            break;
        }
        case SampleEncoding::kG711Alaw:
        case SampleEncoding::kG711Mulaw:
            break;  // not writable (IsWritableLayout)
    }
}

}  // namespace

std::optional<SampleLayout> DescribeWaveFormat(const WaveFormatEx& format) {
    const std::optional<SampleEncoding> encoding = encodingOf(format);
    // The upper limits also keep the int products below small, with at most 64 channels of 8 bytes
    // in a frame.
    if (!encoding || format.nChannels < 1 || format.nChannels > kMaxChannels ||
        format.nSamplesPerSec < 1 || format.nSamplesPerSec > kMaxSampleRate) {
        return std::nullopt;
    }
    SampleLayout layout;
    layout.encoding = *encoding;
    layout.channels = format.nChannels;
    layout.bytesPerSample = format.wBitsPerSample / 8;
    layout.frameBytes = layout.channels * layout.bytesPerSample;
    layout.rate = format.nSamplesPerSec;
    // The frame loops step by channels x bytesPerSample, so a record with padding between frames
    // would be read out of step. 16-bit stereo must state a block align of 4.
    if (format.nBlockAlign != layout.frameBytes) {
        return std::nullopt;
    }
    return layout;
}

bool IsWritableLayout(const SampleLayout& layout) {
    return layout.encoding != SampleEncoding::kG711Alaw &&
           layout.encoding != SampleEncoding::kG711Mulaw;
}

void DecodeFrames(const SampleLayout& layout, const std::uint8_t* source, std::size_t frames,
                  float* dest) {
    const std::size_t values = frames * static_cast<std::size_t>(layout.channels);
    for (std::size_t i = 0; i < values; ++i) {
        dest[i] = decodeOne(layout.encoding, source + i * layout.bytesPerSample);
    }
}

void EncodeFrames(const SampleLayout& layout, const float* source, std::size_t frames,
                  std::uint8_t* dest) {
    const std::size_t values = frames * static_cast<std::size_t>(layout.channels);
    for (std::size_t i = 0; i < values; ++i) {
        encodeOne(layout.encoding, source[i], dest + i * layout.bytesPerSample);
    }
}

}  // namespace korvane
