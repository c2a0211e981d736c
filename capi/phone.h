// TCapiPhone: the top of the CAPI chain that the engine defines. It publishes the chain's
// hooks as events, so that a user of the component can react without deriving from it, and
// adds MakeCallTo for dialling. Each event fires after the inherited hook has run, only
// when a handler is assigned, with the hook's arguments (no sender).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "capi/billion.h"

namespace korvane {

// Status codes of MakeCallTo (texts: string resources 50100 + code).
enum CapiPhoneStatus : std::int32_t {
    kCapiStatusNotACallLine = 21,
    kCapiStatusNoCallLine = 22,
};

class TCapiPhone : public TCapiBillion {
  public:
    explicit TCapiPhone(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // (line, request kind, the value given when the wait was opened, failed).
    using TFunctionFinishedEvent =
        std::function<void(TCapiLine& line, std::uint32_t kind, std::uint32_t tag, bool failed)>;
    // (line, currency flag: 0 units, 1 currency, value).
    using TChargingEvent =
        std::function<void(TCapiLine& line, std::uint8_t currency, std::uint32_t value)>;
    // (line, kind: 0 off hook, 1 on hook, 2 keypad digits, digits).
    using THandsetDigitsEvent =
        std::function<void(TCapiLine& line, int kind, const std::string& digits)>;
    // (line, accept): the handler may refuse the call.
    using TCanAcceptCallEvent = std::function<void(TCapiLine& line, bool& accept)>;

    // (line number, a copy of the supplementary-service record of the result).
    using TCFResultEvent =
        std::function<void(std::uint32_t line, const TCapiSupplServiceRecord& result)>;

    TFunctionFinishedEvent OnFunctionFinished;
    TChargingEvent OnCharging;
    THandsetDigitsEvent OnHandsetDigits;
    TCanAcceptCallEvent OnCanAcceptCall;
    TCFResultEvent OnCFActivateResult;
    TCFResultEvent OnCFDeactivateResult;
    TCFResultEvent OnCFInterrogateParamsResult;
    TCFResultEvent OnCFActivateNotification;
    TCFResultEvent OnCFDeActivateNotification;

    // --- overrides ---
    void DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                            bool failed) override;
    void DoCharging(TCapiLine& line, std::uint8_t kind, std::uint32_t value) override;
    void DoHandsetDigits(TCapiLine& line, int kind, const std::string& text) override;
    void DoCanAcceptCall(TCapiLine& line, bool& accept) override;
    void DoCFActivateResult(std::uint32_t line, const TCapiSupplServiceRecord& result) override;
    void DoCFDeactivateResult(std::uint32_t line, const TCapiSupplServiceRecord& result) override;
    void DoCFInterrogateParamsResult(std::uint32_t line,
                                     const TCapiSupplServiceRecord& result) override;
    void DoCFActivateNotification(std::uint32_t line,
                                  const TCapiSupplServiceRecord& result) override;
    void DoCFDeActivateNotification(std::uint32_t line,
                                    const TCapiSupplServiceRecord& result) override;

    // Places a call from `calling` to `called`. Line 0 takes the first free call line and
    // returns it through `line`. The numbers are stored in the line only once it has passed
    // its checks (status 22 without a valid line, 21 for a line that is no call line); then
    // MakeCall (line, tag). True when the status is 0 afterwards.
    bool MakeCallTo(std::uint32_t& line, const TCapiPartyNumber& calling,
                    const TCapiPartyNumber& called, std::uint32_t tag);

  protected:
    ~TCapiPhone() override = default;
};

}  // namespace korvane
