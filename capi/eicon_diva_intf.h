// TEiconDIVACTIntf: the fixed parameter blocks of the Eicon DIVA CT's telephone audio
// (handset or speakerphone, levels, gains, codec paths). Each operation patches its values
// into its block and hands the request bytes to TCapiEicon::SendDIRequest. Every block is
// request number 2 (DI_ADV_CODEC) followed by elements of a length byte and its bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/component.h"

namespace korvane {

class TCapiEicon;

class TEiconDIVACTIntf : public TComponentEx {
  public:
    static constexpr int kMinGain = -33;
    static constexpr int kMaxGain = 18;

    TEiconDIVACTIntf(TComponent* owner, TCapiEicon& capi);

    bool SetLevelA(std::uint32_t line, int level);
    bool SetLevelB(std::uint32_t line, int level);
    bool SetLevelC(std::uint32_t line, int level);
    bool SetLevelPair(std::uint32_t line, int x, int y);
    bool SetLevelE(std::uint32_t line, int x);
    bool SetGainPairA(std::uint32_t line, int p, int q);
    bool SetGainPairB(std::uint32_t line, int p, int q);
    bool SelectSpeakerphone(std::uint32_t line);
    bool SelectHandset(std::uint32_t line);
    bool SendPortRelease(std::uint32_t line);
    bool OpenHandsetPath(std::uint32_t line, int channel);
    bool CloseAudioPathA(std::uint32_t line);
    bool OpenSpeakerPath(std::uint32_t line, int channel);
    bool CloseAudioPathB(std::uint32_t line);

    // The request bytes of each block, for the operations above and for tests.
    static std::vector<std::uint8_t> LevelBlock(std::uint8_t selector, int level);
    static std::vector<std::uint8_t> LevelPairBlock(int x, int y);
    static std::vector<std::uint8_t> LevelEBlock(int x);
    static std::vector<std::uint8_t> GainPairBlock(std::uint8_t selector, int p, int q);
    static std::vector<std::uint8_t> CodecBlock(std::uint8_t value);
    static std::vector<std::uint8_t> HandsetPathBlock(int channel);
    static std::vector<std::uint8_t> SpeakerPathBlock(int channel);
    static std::vector<std::uint8_t> CloseAudioPathBBlock();
    // The 16-bit gain word of a gain -33..18 (clamped).
    static std::uint16_t GainWord(int gain);

    // Level conversions for the user interface.
    static int EiconGainToPercent(int gain);
    static int EiconPercentToGain(int percent);

    TCapiEicon& Capi;

  private:
    bool send(std::uint32_t line, const std::vector<std::uint8_t>& bytes);
};

}  // namespace korvane
