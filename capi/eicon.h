// TCapiEicon: the telephone audio of Eicon DIVA CT controllers (device kind 4), driven by
// MANUFACTURER_REQ messages of the manufacturer id 0x44444944 whose bytes the companion
// TEiconDIVACTIntf builds: handset or speakerphone, levels and gains, codec paths.
#pragma once

#include <cstdint>
#include <memory>

#include "capi/berkom.h"
#include "capi/eicon_diva_intf.h"

namespace korvane {

inline constexpr std::uint32_t kManufacturerDiva = 0x44444944;

// DI request numbers.
enum TDiRequest : std::uint16_t {
    kDiAssignPlci = 1,
    kDiAdvCodec = 2,
    kDiDspCtrl = 3,
    kDiSigCtrl = 4,
    kDiRxtCtrl = 5,
    kDiIdiCtrl = 6,
    kDiCfgCtrl = 7,
};

// The volume settings the sound handler hands to SetVolumes.
struct TEiconVolumeSettings {
    std::uint8_t All = 0;  // 0: every setting counts, whatever the mask says
    std::uint16_t Mask = 0;
    std::uint8_t LevelA = 0;
    std::uint8_t PairX = 0;
    std::uint8_t LevelB = 0;
    std::uint8_t LevelE = 0;
    std::uint8_t LevelC = 0;
    std::uint8_t PairY = 0;
    std::int8_t GainA1 = 0;
    std::int8_t GainA2 = 0;
    std::int8_t GainB1 = 0;
    std::int8_t GainB2 = 0;
};

class TCapiEicon : public TCapiBerkom {
  public:
    enum : std::uint8_t { kPortHandset = 0, kPortSpeakerphone = 1 };

    explicit TCapiEicon(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // Sends the DI request bytes (request number first) to the line's call, or its
    // controller. Only for device kind 4 and not while releasing; request 1 always, 2, 4 and
    // 6 only while the line is not idle, no other number. Status 10 for an invalid line, 12
    // when the request cannot be put. False whenever nothing was sent.
    bool SendDIRequest(std::uint32_t line, const std::uint8_t* bytes, std::size_t length);
    static const char* DIRequestName(std::uint16_t number);

    // The DIVA operations; all false for another device kind.
    bool SetPortMode(std::uint8_t mode);
    bool OpenAudio(std::uint32_t line);
    bool CloseAudio(std::uint32_t line);
    bool SelectPort(std::uint32_t line);
    bool ReleasePort(std::uint32_t line);
    bool SetVolumes(std::uint32_t line, const TEiconVolumeSettings& settings);

    // --- overrides ---
    void AfterRegister() override;
    void DoDeviceTypeChanged(std::uint8_t kind) override;
    void HandleManufacturerConf(TCapiLine& line, TCapiMessageRecord& r) override;

    TEiconDIVACTIntf& DivaIntf() { return *divaIntf_; }
    std::uint8_t PortMode = kPortHandset;

  protected:
    ~TCapiEicon() override;
    bool IsDiva() const { return DeviceKind == kDeviceEicon; }
    // The address of a DI request for the line, its external-equipment bit set by the rule of
    // the controller's profile and the line's flag.
    std::uint32_t ExternalAddress(std::uint32_t lineNumber, std::uint32_t address) const;

  private:
    void setExternalOnCallLines();
    std::unique_ptr<TEiconDIVACTIntf> divaIntf_;
};

}  // namespace korvane
