// TCapiBasic: the layer that makes the dispatcher a telephone. It places, answers, rejects
// and clears calls, dials further digits during set-up, listens on every controller,
// enables a controller's handset, carries B3 data both ways, and sorts what INFO_IND
// reports into one hook per information element.
//
// Hooks this layer adds, in order: DoCanAcceptCall, DoInfoInd, DoCause, DoFacilityElement,
// DoDateTime, DoUserUserData, DoDisplay, DoCharging, DoProgress, DoChannelId,
// DoMessageTypeInfo, DoHandsetDigits, DoFunctionFinished, DoConnectActive,
// DoManufacturerConf, DoManufacturerInd, BeforeRegister, AfterRegister, BeforeRelease,
// AfterRelease, MakeCall, LineDial, AnswerCall, HangUp, HardReject, GetLineStateText,
// GetRequestKindName, DoDataReceived, Write, StopLineData.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "capi/dispatch.h"

namespace korvane {

// Request kinds of the wait slots and the pending list.
enum CapiRequestKind : std::uint32_t {
    fnNone = 0,
    fnMakeCall = 1,
    fnAnswerCall = 2,
    fnHangUp = 3,
    fnHardReject = 4,
    fnLineDial = 5,
    fnSuspend = 10,
    fnResume = 11,
    fnHold = 12,
    fnRetrieve = 13,
    fnWriteFile = 21,
    fnTapeDataStart = 22,
};

// Status codes of the call-control layers (texts: string resources 50100 + code).
enum CapiBasicStatus : std::int32_t {
    kCapiStatusInvalidState = 11,
    kCapiStatusRequestFailed = 12,
    kCapiStatusConfirmationFailed = 13,
    kCapiStatusResponseFailed = 14,
};

// Info-mask bit that asks for early B3 on in-band information.
inline constexpr std::uint32_t kInfoMaskEarlyB3 = 0x200;
// Info-mask bit that asks for the Channel identification element (the call's B channel).
inline constexpr std::uint32_t kInfoMaskChannelId = 0x100;

// Start-up settings of one controller.
struct TControllerSettings {
    bool HandsetAtStart = false;
    bool ListenExternal = false;
    CapiHeldStruct ListenNumber;  // Calling party number of LISTEN_REQ; empty by default
};

class TCapiBasic : public TCapiDispatch {
  public:
    static constexpr int kMaxControllers = 10;

    explicit TCapiBasic(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // (line, data, length) of received B3 data, on the window thread.
    using TSyncDataReceiveEvent =
        std::function<void(TCapiLine& line, const std::uint8_t* data, std::size_t length)>;
    TSyncDataReceiveEvent OnSyncDataReceive;

    // --- hooks of this layer ---
    virtual void DoCanAcceptCall(TCapiLine& line, bool& accept);
    virtual void DoInfoInd(TCapiLine& line, std::uint16_t infoNumber, TCapiMessageRecord& record,
                           CapiStructRef element);
    virtual void DoCause(TCapiLine& line, std::uint16_t cause, std::uint8_t causeClass,
                         std::uint8_t causeValue, std::uint8_t location,
                         std::uint8_t codingStandard);
    virtual void DoFacilityElement(TCapiLine& line, TCapiMessageRecord& record,
                                   CapiStructRef element);
    virtual void DoDateTime(TCapiLine& line, const TCapiLineDateTime& dateTime);
    virtual void DoUserUserData(TCapiLine& line, const TCapiUserUserData& data);
    virtual void DoDisplay(TCapiLine& line, const std::string& text);
    virtual void DoCharging(TCapiLine& line, std::uint8_t kind, std::uint32_t value);
    virtual void DoProgress(TCapiLine& line, std::uint8_t description, std::uint8_t location,
                            std::uint8_t codingStandard);
    virtual void DoChannelId(TCapiLine& line, const std::string& text);
    virtual void DoMessageTypeInfo(TCapiLine& line, std::uint8_t messageType);
    // Kind 0 off-hook ("+"), 1 on-hook ("-"), 2 keypad digits.
    virtual void DoHandsetDigits(TCapiLine& line, int kind, const std::string& text);
    virtual void DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                                    bool failed);
    virtual void DoConnectActive(TCapiLine& line);
    virtual void DoManufacturerConf(TCapiLine& line, std::span<const std::uint8_t> part);
    virtual void DoManufacturerInd(TCapiLine& line, std::span<const std::uint8_t> part);
    virtual void BeforeRegister();
    virtual void AfterRegister();
    virtual void BeforeRelease();
    virtual void AfterRelease();
    virtual bool MakeCall(std::uint32_t line, std::uint32_t tag);
    virtual bool LineDial(std::uint32_t line, const std::string& digits);
    virtual bool AnswerCall(std::uint32_t line, std::uint16_t reject, std::uint32_t tag);
    virtual bool HangUp(std::uint32_t line, std::uint32_t tag);
    virtual bool HardReject(std::uint32_t line, std::uint32_t tag);
    virtual std::string GetLineStateText(std::uint32_t line);
    virtual std::string GetRequestKindName(std::uint32_t kind);
    virtual void DoDataReceived(TCapiLine& line, const std::uint8_t* data, std::size_t length);
    virtual bool Write(std::uint32_t line, const std::uint8_t* data, std::size_t length,
                       std::size_t& written);
    virtual void StopLineData(std::uint32_t line);

    // --- overrides ---
    void DoError(TComponent* sender, std::int32_t code) override;
    void SetErrorCode(std::int32_t code) override;
    bool Register(std::uint32_t maxLogicalConnection, std::uint32_t maxBDataBlocks,
                  std::uint32_t maxBDataLen) override;
    bool Release() override;
    void GetErrorText(std::int32_t code, std::string& text) override;
    void BeforeDispatch(TCapiMessageRecord& record) override;
    void HandleConnectInd(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleConnectActiveInd(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleDisconnectInd(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleInfoInd(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleInfoConf(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleConnectConf(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleDisconnectConf(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleConnectB3Conf(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleConnectB3Ind(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleConnectB3ActiveInd(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleDisconnectB3Conf(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleDisconnectB3Ind(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleDataB3Conf(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleDataB3Ind(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleFacilityInd(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleManufacturerConf(TCapiLine& line, TCapiMessageRecord& r) override;
    void HandleManufacturerInd(TCapiLine& line, TCapiMessageRecord& r) override;

    // --- operations ---
    bool Listen();
    bool EnableHandset(std::uint32_t controller);
    void SetDefaultController(std::uint32_t controller);
    std::uint32_t DefaultController() const { return defaultController_; }
    void SetInbandB3(bool on, bool relisten);
    void SetLinesFlag(std::uint32_t mask, bool on, bool relisten);
    void SetLinesOption(bool on, bool relisten);
    std::uint8_t GetLineCallKind(std::uint32_t line);
    TControllerSettings& GetControllerRecord(std::uint32_t controller);
    bool PutRequestAndWait(TCapiMessageRecord& record);
    static std::string GetConnectionKindText(std::uint8_t kind);
    void TraceLineStatus();
    void SetContext(std::uint32_t line, const std::string& name);

    bool QueryMode = false;
    bool ListenEnabled = true;
    bool Releasing() const { return releasing_; }
    // Address this line's call messages to the controller's external equipment.
    void SetLineUsesExternal(std::uint32_t line, bool value);
    bool LineUsesExternal(std::uint32_t line) const;

  protected:
    ~TCapiBasic() override = default;

    // The common frame of the call operations: checks the line number and clears the
    // status. Returns nullptr (status 10 set) for an invalid line.
    TCapiLine* BeginOperation(std::uint32_t line, const char* context);
    // Opens the wait slot of `kind`; an open one of that kind is finished first.
    void OpenWaitSlot(TCapiLine& line, std::uint32_t kind, std::uint32_t tag);
    void FinishWaitSlot(TCapiLine& line, std::uint32_t kind, bool failed);
    // Closes the wait slot of `kind` without reporting: its request never went out.
    static void CloseWaitSlot(TCapiLine& line, std::uint32_t kind);
    // Puts a request whose answer relies on marks in the engine's records (a line state, a
    // wait slot, a marker under the message number). The answer may be handled on the window
    // thread before the put returns, so `mark` sets them before `put` runs; when the library
    // refuses the request no answer will come, and `unmark` takes them back. Returns whether
    // the request went out.
    bool PutMarked(const std::function<void()>& mark, const std::function<std::uint16_t()>& put,
                   const std::function<void()>& unmark);
    // The controller address of a call message for this line.
    std::uint32_t CallAddress(const TCapiLine& line, std::uint32_t address) const;
    // Announces the line's current state again.
    void AnnounceState(TCapiLine& line);

  private:
    bool SupportsExternal(std::uint32_t controller) const;
    bool SupportsHandset(std::uint32_t controller) const;
    bool Write(std::uint32_t line, const std::uint8_t* data, std::size_t length,
               std::size_t& written, int hops);
    void DisconnectCall(TCapiLine& line);

    std::uint32_t defaultController_ = 1;
    std::uint32_t contextLine_ = 0;
    std::string contextName_;
    bool releasing_ = false;
    std::array<TControllerSettings, kMaxControllers> controllers_{};
    std::array<bool, kMaxLines + 1> lineUsesExternal_{};
};

}  // namespace korvane
