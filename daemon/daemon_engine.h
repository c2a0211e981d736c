// TDaemonCapi: the CAPI engine as the daemon uses it, above the top of the CAPI chain
// (TCapiPhone), with the engine hooks the daemon listens to turned into events and the
// daemon's own ways of dialling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "capi/phone.h"

namespace korvane {

class TISDNDaemon;

// The top of the CAPI chain that the engine defines.
using TCapiTop = TCapiPhone;

// Results of MakeCallEx.
inline constexpr std::uint8_t kDialFailed = 0;
inline constexpr std::uint8_t kDialDone = 1;

class TDaemonCapi : public TCapiTop {
  public:
    using TChargingEvent =
        std::function<void(TCapiLine& line, std::uint8_t kind, std::uint32_t value)>;

    // `daemon` (may be null in tests of the engine alone) gives the number lookup, the
    // options and the line data the dial entry points use.
    explicit TDaemonCapi(TISDNDaemon* daemon, Clock& clock = steadyClock());
    // Made as TCapiInstance<TDaemonCapi> (capi/capi_instance.h), which releases the
    // application before this layer goes.
    ~TDaemonCapi() override = default;

    void DoCharging(TCapiLine& line, std::uint8_t kind, std::uint32_t value) override;
    // The number lookup's accept rules (own numbers, reject list) decide.
    void DoCanAcceptCall(TCapiLine& line, bool& accept) override;

    // --- dialling ---
    // Dials `number` on `line` (0: the engine picks a free line; the line used comes back).
    // A line in set-up takes the digits as overlap digits, a connected line as DTMF;
    // otherwise a new call is placed with the own number as calling party.
    bool Dial(std::uint32_t& line, const std::string& number) {
        return MakeCallEx(line, number, 3) == kDialDone;
    }
    // `mode` is or-ed into the translation flags of a new call's number.
    std::uint8_t MakeCallEx(std::uint32_t& line, const std::string& number, std::uint8_t mode);

    // Plays a wave file on a connected line: the whole file, as line A-law, goes into the
    // line's send queue, which the engine's timer drains at the line's pace. False (with
    // the error traced) when the file cannot be read or converted or the line is not valid.
    bool SendFile(std::uint32_t line, const std::string& fileName);

    // The file a recording of the line goes into (kind 0 recording, 1 voice box), by the
    // naming convention of the options, in the message folder; also kept in the line data.
    // Empty when no name can be made.
    std::string BuildRecordingFileName(std::uint32_t line, std::uint8_t kind, bool mp3);
    // The parameter text of the voice-box profile that answers the call on the line; false
    // (params unchanged) when no active profile matches.
    bool GetScriptParams(std::uint32_t line, bool& found, std::string& params);
    // Deflects a call in set-up. Refused (false, traced) until the engine has its
    // forwarding layer.
    bool CallDeflection(std::uint32_t line, const TCapiPartyNumber& number,
                        const TCapiSubaddress& subaddress, bool presentationAllowed);

    // External-device mode: the voice runs through a device other than the sound card.
    bool ExternalDeviceMode = false;

    TChargingEvent OnCharging;

  private:
    // Places a new call: the line's numbers are set and the call request goes out.
    bool PlaceCall(std::uint32_t& line, const TCapiPartyNumber& called,
                   const TCapiPartyNumber& calling);

    TISDNDaemon* daemon_;
};

// The name the daemon's code has used for its engine.
using TDaemonEngine = TDaemonCapi;

}  // namespace korvane
