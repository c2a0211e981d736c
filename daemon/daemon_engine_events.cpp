// TDaemonCapi's answers to the engine's events: the line data kept current, the windows
// told, and the options handed to the engine when it registers.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "capi/coding/capi_number.h"
#include "capi/core.h"
#include "capi/info_texts.h"
#include "capi/suppl_texts.h"
#include "daemon/daemon_engine.h"
#include "daemon/isdn_daemon.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/sound_handler.h"
#include "foundation/format.h"
#include "foundation/text.h"
#include "foundation/user_error.h"

namespace korvane {

namespace {

// The confirmation infos of the supplementary services that the CAPI info texts lack.
constexpr std::uint16_t kSupplInfoFirstOwn = 0x300E;
// SupplFailureText tests with >= and <=, so 0x300E and 0x30FF themselves belong to the range.
constexpr std::uint16_t kSupplInfoLastOwn = 0x30FF;

// Cuts the normalised caller and the own number given to the listen. Longer numbers are shortened
// here without an error, while MakeCallEx refuses a dialled number that is too long.
constexpr std::size_t kEventPartyDigits = 25;
constexpr std::uint8_t kEngineEventCallEnded = 1;
// Handset keys.
constexpr std::int32_t kKeyHookOff = 16;
constexpr std::int32_t kKeyHookOn = 17;
constexpr std::int32_t kKeyFirstFunction = 13;
constexpr std::int32_t kKeyLastFunction = 15;
// Kinds of WM_DAEMON_HANDSETDIGITS.
constexpr std::uint32_t kHandsetHookOn = 0;
constexpr std::uint32_t kHandsetHookOff = 1;
constexpr std::uint32_t kHandsetDigit = 2;
constexpr std::uint32_t kHandsetFunction = 3;
// Indexed by key - kKeyFirstFunction, so key 14 reads the second text. The array must keep one
// text per key from kKeyFirstFunction to kKeyLastFunction, in key order; a wider key range without
// more texts would read past its end.
constexpr const char* kFunctionKeyTexts[] = {"NATJA-M", "NATJA-R", "NATJA-D"};
// Key n stands at position n - 1: key 1 is "1", key 10 is "0" and key 12 is "#". The twelve
// characters end right below the first function key, 13.
constexpr std::string_view kKeypad = "1234567890*#";
// The speech processor that records on its own.
constexpr std::uint8_t kSpeechProcessorRecordsItself = 5;
// Messages of recordings that cannot start or stop early.
constexpr std::uint32_t MSG_RECORDING_NOT_MADE = 48500;
constexpr std::uint32_t MSG_RECORDING_STOPPED = 48501;
constexpr std::uint32_t MSG_RECORDING_NOT_MADE_SHORT = 48502;
constexpr std::uint32_t MSG_RECORDING_STOPPED_SHORT = 48503;
constexpr std::uint32_t MSG_RECORDING_NOT_STORABLE = 48504;

}  // namespace

// On an outgoing call CallingNumber is the own number that PlaceCall put there, so it must not go
// through the rules for callers.
void TDaemonCapi::NormaliseRemoteNumber(TCapiLine& line) {
    if (line.Outgoing == 0) {
        NormaliseCaller(line.CallingNumber);
    }
}

// Rewrites the digits in place; without a daemon they stay as the network gave them.
// DoSyncStateChange and DoConnectActive both come here for the same call, so the lookup's rules
// also meet digits they have already written.
void TDaemonCapi::NormaliseCaller(TCapiPartyNumber& caller) const {
    if (daemon_ == nullptr) {
        return;
    }
    const TDbFileTelephony& lookup = daemon_->Telephony();
    std::string digits = lookup.NormalizeNumber(caller.Digits, false);
    // Behind an exchange that passes national numbers on with their long-distance prefix,
    // the prefix goes, so that the number reads as the network would give it.
    if (caller.TypeOfNumber == kNumberNational && lookup.BehindPbx() &&
        lookup.RemoveOutsidePrefix()) {
        digits = lookup.StripLongDistPrefix(digits);
    }
    caller.Digits = digits.substr(0, kEventPartyDigits);
}

// Asks whether some call line is set up for this kind of call, without looking at whether it is
// busy. The CIP value picks one bit of the mask: 16 tests 0x10000. Values above 31 are turned down
// before the shift, which must stay below the width of the mask.
bool TDaemonCapi::CallLineTakes(std::uint32_t cip) {
    if (cip > 31) {
        return false;
    }
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        const TCapiLine& line = GetLine(n);
        if (line.LineType == kLineCall && ((line.AcceptedCIPMask >> cip) & 1u) != 0) {
            return true;
        }
    }
    return false;
}

void TDaemonCapi::BeforeDispatch(TCapiMessageRecord& record) {
    TCapiTop::BeforeDispatch(record);
    // The dispatch found no line for it: for a CONNECT_IND, every call line that would take
    // the call is busy.
    if (record.Command != kCommandConnect || record.Subcommand != kCapiInd || QueryMode ||
        !CallLineTakes(record.CIPValue) || !OnCallWithoutLine) {
        return;
    }
    // The call has no line whose numbers could be read, so both are decoded from the message
    // itself. The caller is normalised as on a line, while the called number is handed on as
    // decoded.
    TCapiPartyNumber called;
    TCapiPartyNumber calling;
    DecodeCalledPartyNumber(record.CalledPartyNumber, called);
    DecodeCallingPartyNumber(record.CallingPartyNumber, calling);
    NormaliseCaller(calling);
    OnCallWithoutLine(called, calling);
}

// The order matters: the caller is normalised first, the inherited handling then sees the final
// digits, and the line's deflection is forgotten last, because DeflectedTo must still answer while
// the end of the call is being handled.
void TDaemonCapi::DoSyncStateChange(TCapiLine& line, std::uint8_t state) {
    NormaliseRemoteNumber(line);
    if (state == kEngineEventCallEnded && daemon_ != nullptr) {
        TISDNDaemonProfessionalOptions& options = daemon_->Options();
        if (options.RecordingSwitch && options.RecordOneConnection) {
            // RecordOneConnection itself stays set, so switching recording on again covers one
            // more call. The windows are told because the switch changed without the user touching
            // it.
            options.RecordingSwitch = false;
            daemon_->NotifyClients(true, WM_DAEMON_ONESHOTRESET, 0, 0);
        }
    }
    TCapiTop::DoSyncStateChange(line, state);
    // The array has kMaxLines + 1 slots, so a line number indexes it directly; the size check
    // guards the numbers beyond.
    if (state == kEngineEventCallEnded && line.LineNumber < deflectedTo_.size()) {
        // The journal has taken the call's deflection.
        deflectedTo_[line.LineNumber].reset();
    }
}

void TDaemonCapi::DoCallDeflectionResult(std::uint32_t line,
                                         const TCapiSupplServiceRecord& result) {
    TCapiTop::DoCallDeflectionResult(line, result);
    // Info must be 0, and an extended part, where there is one, must be of kind 0. With anything
    // else the line's slot stays as it was.
    const bool carriedOut =
        result.Info == 0 && (!result.Extended.Present || result.Extended.Kind == 0);
    if (carriedOut && line < deflectedTo_.size()) {
        // The target comes from the deflection request kept for the line, not from the result
        // record.
        deflectedTo_[line] = Deflection(line).Number.Digits;
    }
}

void TDaemonCapi::DoAOCE(TCapiLine& line, const TCapiAOCERecord& charge) {
    TCapiTop::DoAOCE(line, charge);
    line.EndOfCallCharge = charge;
    if (OnCharging) {
        // The event carries an unsigned 32-bit value, so the 64-bit charge is clamped, not
        // wrapped: -5 becomes 0 and 5,000,000,000 becomes 4,294,967,295. Kind 1 marks a currency
        // amount, kind 0 units. OnCharging is called directly, so the inherited DoCharging does
        // not run for this final charge.
        const std::int64_t value = charge.IsCurrency ? charge.Amount : charge.Units;
        OnCharging(line, charge.IsCurrency ? 1 : 0,
                   static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, UINT32_MAX)));
    }
}

// Empty both for a line that was not deflected and for a line number out of range. The value lasts
// until the end of the call clears it in DoSyncStateChange.
std::optional<std::string> TDaemonCapi::DeflectedTo(std::uint32_t line) const {
    return line < deflectedTo_.size() ? deflectedTo_[line] : std::nullopt;
}

void TDaemonCapi::DoCanAcceptCall(TCapiLine& line, bool& accept) {
    if (daemon_ != nullptr) {
        // The lookup's answer replaces whatever the caller had put into accept; without a daemon
        // that value stands.
        accept = daemon_->Telephony().AcceptsCall(line.CalledNumber, line.CallingNumber);
    }
}

void TDaemonCapi::DoCause(TCapiLine& line, std::uint16_t cause, std::uint8_t causeClass,
                          std::uint8_t causeValue, std::uint8_t location,
                          std::uint8_t codingStandard) {
    TCapiTop::DoCause(line, cause, causeClass, causeValue, location, codingStandard);
    TDaemonLineData* data = daemon_ != nullptr ? daemon_->LineData(line.LineNumber) : nullptr;
    if (data != nullptr && !InfoIsNoError(cause)) {
        data->ShowTimedText(
            daemon_->EnglishLanguage() ? GetInfoTextEnglish(cause) : GetInfoTextGerman(cause), -1);
    }
}

void TDaemonCapi::DoDisplay(TCapiLine& line, const std::string& text) {
    TCapiTop::DoDisplay(line, text);
    if (TDaemonLineData* data = daemon_ != nullptr ? daemon_->LineData(line.LineNumber) : nullptr) {
        data->ShowTimedText(text, -1);
    }
}

// The windows get a bare pointer into text, so one that needs the text after handling the message
// must copy it.
void TDaemonCapi::SendHandsetText(std::uint32_t wParam, const std::string& text) {
    if (daemon_ != nullptr) {
        // Sent, not posted: the text lives only while the windows read it.
        daemon_->NotifyClients(false, WM_DAEMON_HANDSETDIGITS, wParam,
                               reinterpret_cast<platform::LParam>(text.c_str()));
    }
}

void TDaemonCapi::DoHandsetDigits(TCapiLine& line, int kind, const std::string& text) {
    TCapiTop::DoHandsetDigits(line, kind, text);
    SendHandsetText((line.LineNumber & 0xFFFF) | (static_cast<std::uint32_t>(kind & 0xFF) << 24),
                    text);
}

// Turns a key number into a kind and a text. Hook keys carry an empty text, and a number outside
// the known keys, such as 0 or 18, reaches no window.
void TDaemonCapi::DoHandsetKey(std::int32_t key) {
    TCapiTop::DoHandsetKey(key);
    std::uint32_t kind = kHandsetDigit;
    std::string text;
    if (key == kKeyHookOff) {
        kind = kHandsetHookOff;
    } else if (key == kKeyHookOn) {
        kind = kHandsetHookOn;
    } else if (key >= 1 && key <= static_cast<std::int32_t>(kKeypad.size())) {
        text = std::string(1, kKeypad[static_cast<std::size_t>(key - 1)]);
    } else if (key >= kKeyFirstFunction && key <= kKeyLastFunction) {
        kind = kHandsetFunction;
        text = kFunctionKeyTexts[key - kKeyFirstFunction];
    } else {
        return;
    }
    // A key belongs to no line, so the low 16 bits stay 0: function key 14 is sent as 0x03000000
    // with the second function text.
    SendHandsetText(kind << 24, text);
}

void TDaemonCapi::DoConnectActive(TCapiLine& line) {
    TCapiTop::DoConnectActive(line);
    TDaemonLineData* data = daemon_ != nullptr ? daemon_->LineData(line.LineNumber) : nullptr;
    if (data == nullptr) {
        return;
    }
    // An outgoing call keeps the text the user dialled: translating the dialled digits
    // again would put the prefixes in front a second time.
    if (line.Outgoing == 0) {
        NormaliseRemoteNumber(line);
        const TDbFileTelephony& lookup = daemon_->Telephony();
        const std::string& number = line.CallingNumber.Digits;
        // kDialFlags is left out here, unlike in MakeCallEx: this number came from the network and
        // was not typed in, so it gets no dialling prefixes.
        data->DialledText = lookup.TranslateNumber(number, 3);
        data->PlainNumberText = lookup.TranslateNumber(number, 0);
        data->DescribedNumber = lookup.DescribeNumber(number, 2);
    }
    // Cleared for outgoing calls too, so that the name is looked up afresh for the party now
    // connected.
    data->Resolved = false;
    data->ResolveCallerName(true);
    data->UpdateText();
}

void TDaemonCapi::AfterRegister() {
    if (daemon_ != nullptr) {
        const TISDNDaemonProfessionalOptions& options = daemon_->Options();
        SetInbandB3(options.EarlyB3Connect, false);
        SetLinesOption(options.LateDisconnect, false);
        if (daemon_->InternalDtmf) {
            // The flags are only switched on here; with InternalDtmf off the lines keep the values
            // they have.
            for (std::uint32_t n = 1; n <= LineCount(); ++n) {
                GetLine(n).InbandDTMFSend = true;
                GetLine(n).InbandDTMFListen = true;
            }
        }
    }
    ResetMessageNumbers();
    TCapiTop::AfterRegister();
}

// Expects digits that have already gone out. The plain number and the description are worked out
// again from the whole text, not from the added part: "0301" followed by "23" is looked up as
// "030123".
void TDaemonCapi::AppendDialledDigits(std::uint32_t line, const std::string& digits) {
    TDaemonLineData* data = daemon_ != nullptr ? daemon_->LineData(line) : nullptr;
    if (data == nullptr) {
        return;
    }
    const TDbFileTelephony& lookup = daemon_->Telephony();
    data->DialledText += digits;
    data->PlainNumberText = lookup.TranslateNumber(data->DialledText, 0);
    data->DescribedNumber = lookup.DescribeNumber(data->DialledText, 2);
    // The name found for the shorter number may not fit the longer one, so the digits are shown in
    // its place.
    data->DisplayName = data->DialledText;
    data->CallerName.clear();
    data->IsChanged = true;
}

bool TDaemonCapi::LineDial(std::uint32_t line, const std::string& digits) {
    const bool done = TCapiTop::LineDial(line, digits);
    // Digits that were refused must not appear as dialled, so the text grows after the inherited
    // call reports success.
    if (done && !QueryMode) {
        AppendDialledDigits(line, digits);
    }
    return done;
}

bool TDaemonCapi::Suspend(std::uint32_t line, const std::string& callIdentity) {
    const bool done = TCapiTop::Suspend(line, callIdentity);
    // A parked call is noted once its request went out; a failed one leaves the daemon's list
    // untouched. Resume follows the same rule.
    if (done && !QueryMode && daemon_ != nullptr) {
        daemon_->ParkedCalls().ParkRequested(line, callIdentity);
    }
    return done;
}

bool TDaemonCapi::Resume(std::uint32_t line, const std::string& callIdentity) {
    const bool done = TCapiTop::Resume(line, callIdentity);
    if (done && !QueryMode && daemon_ != nullptr) {
        daemon_->ParkedCalls().UnparkRequested(line, callIdentity);
    }
    return done;
}

bool TDaemonCapi::SendDTMF(std::uint32_t line, const std::string& digits, std::uint16_t tone,
                           std::uint16_t gap, std::uint32_t tag) {
    const bool done = TCapiTop::SendDTMF(line, digits, tone, gap, tag);
    if (done && !QueryMode) {
        AppendDialledDigits(line, digits);
    }
    return done;
}

void TDaemonCapi::DoSupplServiceIndError(TCapiLine& line, std::uint16_t function,
                                         std::uint16_t info) {
    TCapiTop::DoSupplServiceIndError(line, function, info);
    // Kept with the call: when it ends, the line says which service failed.
    line.SetReason(kReasonFurther, info);
    if (TDaemonLineData* data = daemon_ != nullptr ? daemon_->LineData(line.LineNumber) : nullptr) {
        data->ShowTimedText(SupplFailureText(info), -1);
    }
}

// Tries three sources in order: the network's error texts, the supplementary-service infos, then
// the general info texts. With no network text, 0x3010 goes to the second source and 0x3400
// straight to the third, which also steps in when the second has nothing.
std::string TDaemonCapi::SupplFailureText(std::uint16_t info) const {
    std::string text = SupplServiceErrorText(info);  // a result's error, from the network
    if (text.empty() && info >= kSupplInfoFirstOwn && info <= kSupplInfoLastOwn) {
        // A confirmation's supplementary-service info, beyond the CAPI info texts; the
        // same for every call service.
        text = GetSupplInfoText(kSupplHold, info);
    }
    return text.empty() ? GetInfoText(info) : text;
}

void TDaemonCapi::DoSupplServiceConfError(TCapiLine& line, std::uint16_t function,
                                          std::uint16_t info) {
    TCapiTop::DoSupplServiceConfError(line, function, info);
    // Kept with the call: when it ends, the line says which service failed.
    line.SetReason(kReasonFurther, info);
    if (TDaemonLineData* data = daemon_ != nullptr ? daemon_->LineData(line.LineNumber) : nullptr) {
        // The function is known to matter here, so the text is looked up for that very service and
        // not through SupplFailureText.
        data->ShowTimedText(GetSupplInfoText(function, info), -1);
    }
}

void TDaemonCapi::DoMWIJournalChanged(int index) {
    TCapiTop::DoMWIJournalChanged(index);
    if (daemon_ != nullptr) {
        daemon_->NotifyClients(true, WM_DAEMON_MWI, static_cast<platform::WParam>(index), 0);
    }
}

void TDaemonCapi::DoCCBSCCNRJournalChanged(int index) {
    TCapiTop::DoCCBSCCNRJournalChanged(index);
    // The option holds back just the message to the windows; the inherited handling has already
    // run.
    if (daemon_ != nullptr && daemon_->Options().CcbsCcnr) {
        daemon_->NotifyClients(true, WM_DAEMON_CCBSCCNR, static_cast<platform::WParam>(index), 0);
    }
}

void TDaemonCapi::GetAutoRecordSettings(TCapiLine& line, bool& record, std::string& fileName,
                                        int& limitSeconds) {
    TCapiTop::GetAutoRecordSettings(line, record, fileName, limitSeconds);
    // A call the answering machine took is recorded by its script, as the caller's message.
    if (daemon_ == nullptr || IsScriptRunning(line.LineNumber)) {
        // The inherited settings stay as they are in this case.
        return;
    }
    const TISDNDaemonProfessionalOptions& options = daemon_->Options();
    record = options.RecordingSwitch && options.SpeechProcessor != kSpeechProcessorRecordsItself;
    if (record) {
        fileName = BuildRecordingFileName(line.LineNumber, 0, UseMp3);
        limitSeconds = 0;
        // BuildRecordingFileName gives an empty name when the line has no line data; the call then
        // goes unrecorded instead of starting a recording without a file.
        record = !fileName.empty();
    }
}

void TDaemonCapi::DoSendFileProgress(TCapiLine& line, std::uint8_t percent) {
    TCapiTop::DoSendFileProgress(line, percent);
    if (daemon_ != nullptr) {
        daemon_->NotifyClients(false, WM_DAEMON_FILESENT, line.LineNumber, percent);
    }
}

void TDaemonCapi::DoRecordingFailed(TCapiLine& line, const TRecordingFailure& failure) {
    TCapiTop::DoRecordingFailed(line, failure);
    if (daemon_ == nullptr) {
        return;
    }
    const ResModule language = daemon_->GetResModule();
    // Error number 0 means there is no system error to describe, so a general text gives the
    // cause.
    const std::string cause = failure.ErrorNumber != 0
                                  ? SystemErrorText(language, failure.ErrorNumber)
                                  : ModuleResText(language, MSG_RECORDING_NOT_STORABLE);
    // Kept for GetErrorText, which returns it for kCapiStatusRecorderFailed. There is one text for
    // the whole engine, and the next failure on whichever line replaces it.
    recordingFailureText_ =
        ModuleResText(language, failure.Started ? MSG_RECORDING_STOPPED : MSG_RECORDING_NOT_MADE,
                      PathForText(failure.FileName), cause);
    daemon_->ServiceError("Recording", recordingFailureText_);
    if (TDaemonLineData* data = daemon_->LineData(line.LineNumber)) {
        data->ShowTimedText(ModuleResText(language, failure.Started ? MSG_RECORDING_STOPPED_SHORT
                                                                    : MSG_RECORDING_NOT_MADE_SHORT),
                            10);
    }
}

void TDaemonCapi::DoScriptError(TCapiLine& line, const std::string& operation,
                                const std::string& message) {
    TCapiTop::DoScriptError(line, operation, message);
    if (TDaemonLineData* data = daemon_ != nullptr ? daemon_->LineData(line.LineNumber) : nullptr) {
        data->ShowTimedText("Fehler in '" + operation + "'\r\nEinstellungen?", 10);
    }
    // The line shows which operation failed, the trace has the message itself. It is written
    // without a daemon as well.
    Trace(formatText("[#%u-ScriptError] %s", line.LineNumber, message.c_str()));
}

void TDaemonCapi::DoScriptEnabledChanged(bool enabled) {
    TCapiTop::DoScriptEnabledChanged(enabled);
    if (daemon_ != nullptr) {
        // Lines count from 1, so 0 cannot be mistaken for a line in the same message sent by the
        // overload below.
        daemon_->NotifyClients(true, WM_DAEMON_SCRIPTSTATE, 0, enabled ? 1 : 0);
    }
}

void TDaemonCapi::DoScriptEnabledChanged(std::uint32_t line, bool enabled) {
    TCapiTop::DoScriptEnabledChanged(line, enabled);
    if (daemon_ == nullptr) {
        return;
    }
    daemon_->NotifyClients(true, WM_DAEMON_SCRIPTSTATE, line, enabled ? 1 : 0);
    if (TDaemonLineData* data = daemon_->LineData(line)) {
        data->UpdateText();
    }
}

void TDaemonCapi::DoSendQueueEmpty(TCapiLine& line) {
    TCapiTop::DoSendQueueEmpty(line);
    if (TKVSoundHandler* sound = daemon_ != nullptr ? daemon_->SoundHandler() : nullptr) {
        // The queue belongs to the sound handler, not to a line, so it is emptied whichever line
        // reported.
        sound->RecordQueue().Clear();
    }
}

void TDaemonCapi::DoDTMFSent(std::uint32_t line, const std::string& digits, std::uint32_t tag) {
    TCapiTop::DoDTMFSent(line, digits, tag);
    if (TKVSoundHandler* sound = daemon_ != nullptr ? daemon_->SoundHandler() : nullptr) {
        sound->RecordQueue().Clear();
    }
}

void TDaemonCapi::ApplyOwnMsn() {
    TCapiPartyNumber own;
    if (daemon_ != nullptr) {
        own.Digits = daemon_->Telephony().OwnMsn().substr(0, kEventPartyDigits);
    }
    // The records are written whether or not the engine is registered; registration just decides
    // whether listening is renewed at once.
    for (std::uint32_t controller = 1; controller <= kMaxControllers; ++controller) {
        CapiHeldStruct& listenNumber = GetControllerRecord(controller).ListenNumber;
        // Cleared before encoding, so that an own number that has become empty does not leave the
        // previous one in the listen.
        listenNumber.clear();
        if (!own.Digits.empty()) {
            EncodeCallingPartyNumber(listenNumber, own);
        }
    }
    if (Registered()) {
        Listen();
    }
}

}  // namespace korvane
