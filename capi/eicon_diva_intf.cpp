/*
 * Builds the byte blocks for DIVA telephone audio and sends each through
 * TCapiEicon::SendDIRequest. The static block functions only compute bytes, clamping most values
 * to their range; the operations pair a block with a line and return what the send returns. No
 * state is kept between calls, so whether a request is allowed at all is decided by the capi
 * object, which must outlive this one.
 */
#include "capi/eicon_diva_intf.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "capi/eicon.h"

namespace korvane {

namespace {

// Hides the enumerator of the same name from capi/eicon.h inside this unnamed namespace. Used
// unqualified further down in korvane, the name would be ambiguous.
constexpr std::uint8_t kDiAdvCodec = 2;
constexpr std::uint8_t kCodecElement = 0x1C;
constexpr std::uint8_t kChannelElement = 0x7F;

// Gain words for the gains -33 to 18.
constexpr std::array<std::uint16_t, 52> kGainWords = {
    0x8801, 0x841D, 0x8B0D, 0x896B, 0x844C, 0x827C, 0x8C1C, 0x841C, 0x8B0C, 0x898A, 0x844B,
    0x827B, 0x8C1B, 0x9913, 0x9C51, 0xA901, 0x9302, 0x9B32, 0x9B13, 0x9ABC, 0xB92C, 0xAA22,
    0xAA33, 0x9B3A, 0xAA1B, 0xA201, 0xBA5B, 0xBA29, 0xBB13, 0xBB4A, 0xA232, 0xA32B, 0xB342,
    0xA001, 0xB349, 0xB25A, 0x3339, 0xB103, 0xB1BC, 0x32A4, 0x2312, 0x22B4, 0x2301, 0xA049,
    0xB039, 0x1351, 0x3094, 0x2094, 0x014B, 0x1013, 0x1031, 0x1001,
};

// The request number, then each element with its length byte.
std::vector<std::uint8_t> request(std::initializer_list<std::vector<std::uint8_t>> elements) {
    // The two leading bytes are the request number, low byte first. CodecBlock(3), for example,
    // gives 02 00 04 1C 02 01 03, where 04 is the length of the one element. The length is a
    // single byte, so an element must stay below 256 bytes.
    std::vector<std::uint8_t> bytes{kDiAdvCodec, 0};
    for (const auto& element : elements) {
        bytes.push_back(static_cast<std::uint8_t>(element.size()));
        bytes.insert(bytes.end(), element.begin(), element.end());
    }
    return bytes;
}

// `top` - x for x in 1..top-1, 0 for 0; x clamped to 0..top-1.
std::uint8_t invertedLevel(int x, int top) {
    // With top 6, x = 1 gives 5 and x = 5 gives 1; 9 is clamped to 5 and also gives 1. Zero stays
    // zero and is not part of the inverted scale.
    x = std::clamp(x, 0, top - 1);
    return static_cast<std::uint8_t>(x == 0 ? 0 : top - x);
}

// Channel 2 gives 7F 02 18 02; a channel outside 1 and 2 is moved to the nearer one.
std::vector<std::uint8_t> channelElement(int channel) {
    return {kChannelElement, 2, 0x18, static_cast<std::uint8_t>(std::clamp(channel, 1, 2))};
}

}  // namespace

TEiconDIVACTIntf::TEiconDIVACTIntf(TComponent* owner, TCapiEicon& capi)
    : TComponentEx(owner), Capi(capi) {}

bool TEiconDIVACTIntf::send(std::uint32_t line, const std::vector<std::uint8_t>& bytes) {
    return Capi.SendDIRequest(line, bytes.data(), bytes.size());
}

std::uint16_t TEiconDIVACTIntf::GainWord(int gain) {
    // The table begins at gain -33, so the index is the clamped gain plus 33: gain 0 reads entry
    // 33, 0xA001, and gain 18 the last entry, 51. A change of either limit needs a table of
    // matching size.
    return kGainWords[static_cast<std::size_t>(std::clamp(gain, kMinGain, kMaxGain) - kMinGain)];
}

// The level is clamped before it is narrowed to a byte; otherwise -1 would be sent as 255.
std::vector<std::uint8_t> TEiconDIVACTIntf::LevelBlock(std::uint8_t selector, int level) {
    return request(
        {{kCodecElement, 2, selector, static_cast<std::uint8_t>(std::clamp(level, 0, 8))}});
}

// x runs from 0 to 5 and y from 0 to 12, each inverted on its own scale: (2, 12) sends 4 and 1.
std::vector<std::uint8_t> TEiconDIVACTIntf::LevelPairBlock(int x, int y) {
    return request({{kCodecElement, 3, 0x04, invertedLevel(x, 6), invertedLevel(y, 13)}});
}

std::vector<std::uint8_t> TEiconDIVACTIntf::LevelEBlock(int x) {
    return request({{kCodecElement, 3, 0x21, invertedLevel(x, 10), 0}});
}

// The word of q goes before the word of p, each low byte first. For p = 0 and q = 18 the four
// bytes are 01 10 01 A0.
std::vector<std::uint8_t> TEiconDIVACTIntf::GainPairBlock(std::uint8_t selector, int p, int q) {
    const std::uint16_t g1 = GainWord(q);
    const std::uint16_t g2 = GainWord(p);
    return request({{kCodecElement, 5, selector, static_cast<std::uint8_t>(g1),
                     static_cast<std::uint8_t>(g1 >> 8), static_cast<std::uint8_t>(g2),
                     static_cast<std::uint8_t>(g2 >> 8)}});
}

// One parameter, 0x01, serves several operations by its value: 1 and 3 select a port, 2 releases
// it and 6 closes path A. HandsetPathBlock uses the same parameter with 5.
std::vector<std::uint8_t> TEiconDIVACTIntf::CodecBlock(std::uint8_t value) {
    return request({{kCodecElement, 2, 0x01, value}});
}

// Two elements in one request, so the path and its B channel arrive together: 02 00 04 1C 02 01 05
// 04 7F 02 18 01 for channel 1.
std::vector<std::uint8_t> TEiconDIVACTIntf::HandsetPathBlock(int channel) {
    return request({{kCodecElement, 2, 0x01, 0x05}, channelElement(channel)});
}

std::vector<std::uint8_t> TEiconDIVACTIntf::SpeakerPathBlock(int channel) {
    return request({{kCodecElement, 1, 0x10}, channelElement(channel)});
}

std::vector<std::uint8_t> TEiconDIVACTIntf::CloseAudioPathBBlock() {
    return request({{kCodecElement, 1, 0x11}});
}

bool TEiconDIVACTIntf::SetLevelA(std::uint32_t line, int level) {
    return send(line, LevelBlock(0x02, level));
}
bool TEiconDIVACTIntf::SetLevelB(std::uint32_t line, int level) {
    return send(line, LevelBlock(0x20, level));
}
bool TEiconDIVACTIntf::SetLevelC(std::uint32_t line, int level) {
    return send(line, LevelBlock(0x03, level));
}
bool TEiconDIVACTIntf::SetLevelPair(std::uint32_t line, int x, int y) {
    return send(line, LevelPairBlock(x, y));
}
bool TEiconDIVACTIntf::SetLevelE(std::uint32_t line, int x) {
    return send(line, LevelEBlock(x));
}
bool TEiconDIVACTIntf::SetGainPairA(std::uint32_t line, int p, int q) {
    return send(line, GainPairBlock(0x05, p, q));
}
bool TEiconDIVACTIntf::SetGainPairB(std::uint32_t line, int p, int q) {
    return send(line, GainPairBlock(0x22, p, q));
}
bool TEiconDIVACTIntf::SelectSpeakerphone(std::uint32_t line) {
    return send(line, CodecBlock(0x01));
}
bool TEiconDIVACTIntf::SelectHandset(std::uint32_t line) {
    return send(line, CodecBlock(0x03));
}
bool TEiconDIVACTIntf::SendPortRelease(std::uint32_t line) {
    return send(line, CodecBlock(0x02));
}
bool TEiconDIVACTIntf::OpenHandsetPath(std::uint32_t line, int channel) {
    return send(line, HandsetPathBlock(channel));
}
bool TEiconDIVACTIntf::CloseAudioPathA(std::uint32_t line) {
    return send(line, CodecBlock(0x06));
}
bool TEiconDIVACTIntf::OpenSpeakerPath(std::uint32_t line, int channel) {
    return send(line, SpeakerPathBlock(channel));
}
bool TEiconDIVACTIntf::CloseAudioPathB(std::uint32_t line) {
    return send(line, CloseAudioPathBBlock());
}

// Two percent for each gain step: -33 gives 0 and 0 gives 66, while 18 would give 102 and is cut
// to 100.
int TEiconDIVACTIntf::EiconGainToPercent(int gain) {
    return std::clamp((gain + 33) * 2, 0, 100);
}

// The division drops the remainder, so 50 and 51 both give -8.
int TEiconDIVACTIntf::EiconPercentToGain(int percent) {
    return std::clamp(percent / 2 - 33, kMinGain, kMaxGain);
}

}  // namespace korvane
