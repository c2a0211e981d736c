/*
 * Turns calls such as MakeCall, AnswerCall, HangUp and Write into CAPI requests, and the
 * confirmations and indications that come back into line states, reasons and callbacks. An
 * operation starts in BeginOperation, which checks the line and resets the error code, then marks
 * the line and sends; the Handle methods later carry the line on through SetLineState. A reply may
 * be handled before the send returns, so marks and wait slots must be in place first. Wait slots
 * tie an operation to the later message that ends it. With QueryMode on, the call operations run
 * their checks but send nothing.
 */
#include "capi/basic.h"

#include <algorithm>
#include <cstring>

#include "capi/coding/capi_number.h"
#include "capi/coding/q931.h"
#include "capi/info_texts.h"
#include "foundation/format.h"

namespace korvane {

namespace {

constexpr std::uint32_t kStatusTextBase = 50100;
// Serves in both directions: EnableHandset sends it as the facility selector, and
// HandleFacilityInd recognises handset input by it.
constexpr std::uint16_t kFacilityHandset = 0;
// Global options of a controller's profile.
constexpr std::uint32_t kGlobalOptionExternalEquipment = 0x02;
constexpr std::uint32_t kGlobalOptionHandset = 0x04;

// The members of an additional-info struct held in wire form.
CapiAdditionalInfo additionalInfoMembers(const CapiHeldStruct& held) {
    CapiAdditionalInfo info;
    TCapiReadStruct whole;
    // An empty or unreadable struct gives the default members, so DisconnectCall can pass the
    // result on without checking it.
    if (held.empty() || !whole.Parse(held)) {
        return info;
    }
    // The wire form carries no names; the position alone tells the members apart, so this order
    // must match the order inside the struct.
    CapiStructRef* members[] = {&info.BChannelinformation, &info.Keypadfacility, &info.Useruserdata,
                                &info.Facilitydataarray};
    std::size_t offset = 0;
    for (CapiStructRef* member : members) {
        TCapiReadStruct part;
        // A struct that ends early is not refused: the members read so far are kept and the rest
        // stay at their defaults.
        if (!whole.GetStruct(offset, part)) {
            break;
        }
        *member = part.Whole();
        offset += part.GetSize();
    }
    return info;
}

// MakeCall and AnswerCall both take the protocol from here, so a line uses the same B channel
// settings whichever side started the call.
CapiBProtocol lineBProtocol(const TCapiLine& line) {
    CapiBProtocol p;
    p.B1protocol = line.B1Protocol;
    p.B2protocol = line.B2Protocol;
    p.B3protocol = line.B3Protocol;
    p.B1configuration = line.GetStructParam(kB1Configuration);
    p.B2configuration = line.GetStructParam(kB2Configuration);
    p.B3configuration = line.GetStructParam(kB3Configuration);
    return p;
}

// A two-digit year of the date/time element, with its century.
int fullYear(int year) {
    // Values below 100 count from 2000, so 7 gives 2007 and 99 gives 2099; a year of 100 or more
    // passes unchanged.
    return year < 100 ? 2000 + year : year;
}

}  // namespace

TCapiBasic::TCapiBasic(TComponent* owner, Clock& clock) : TCapiDispatch(owner, clock) {
    SetDefaultController(1);
}

// --- status, errors, context ----------------------------------------------------------------

void TCapiBasic::SetContext(std::uint32_t line, const std::string& name) {
    contextLine_ = line;
    contextName_ = name;
}

// The context is dropped only after the base has dealt with the code, so a DoError called on the
// way can still name the line and the operation. Code 0 leaves the context alone, because
// BeginOperation sets it just before it resets the code.
void TCapiBasic::SetErrorCode(std::int32_t code) {
    TCapiDispatch::SetErrorCode(code);
    if (code != 0) {
        SetContext(0, {});
    }
}

void TCapiBasic::DoError(TComponent* sender, std::int32_t code) {
    // In query mode a refusal is the answer the caller asked for, so it is neither traced nor
    // passed to the base.
    if (QueryMode) {
        return;
    }
    TCapiDispatch::DoError(sender, code);
    if (contextLine_ != 0) {
        Trace(formatText("  ErrorConnection: %d in Context \"%s\"", contextLine_,
                         contextName_.c_str()));
    }
    TraceLineStatus();
    std::string text;
    GetErrorText(code, text);
    Trace(formatText("  -> Fehler 0x%.4x: %s", code, text.c_str()));
    TraceEmptyLine();
}

// Builds the text for a status code from the resource whose id is kStatusTextBase plus the code:
// code 20 reads text 50120. The failed request, response and confirmation texts are filled with
// the last CAPI info, cut to 16 bits. Codes not listed go to the base.
void TCapiBasic::GetErrorText(std::int32_t code, std::string& text) {
    const std::uint32_t id = kStatusTextBase + static_cast<std::uint32_t>(code);
    const std::uint16_t info = static_cast<std::uint16_t>(LastInfo());
    switch (code) {
        case kCapiStatusInvalidState:
        case 20:
        case 21:
        case 22:
        case 23:
        case 30:
        case 31:
            text = ResText(id);
            break;
        case kCapiStatusRequestFailed:
        case kCapiStatusResponseFailed:
            text = ResText1(id, GetInfoText(info));
            break;
        case kCapiStatusConfirmationFailed:
            text = ResText2(id, std::to_string(info), GetInfoText(info));
            break;
        default:
            TCapiDispatch::GetErrorText(code, text);
            break;
    }
}

// Common start of the call operations. The context is set before the code, so that an invalid line
// is reported with its number. On success the code is back at 0, which is what lets each operation
// end with ErrorCode() == 0 as its result. A null return means the error is already set and the
// caller just leaves.
TCapiLine* TCapiBasic::BeginOperation(std::uint32_t line, const char* context) {
    SetContext(line, context);
    if (!IsValidLine(line)) {
        SetErrorCode(kCapiStatusInvalidLine);
        return nullptr;
    }
    SetErrorCode(0);
    return &GetLine(line);
}

// --- controllers ------------------------------------------------------------------------------

bool TCapiBasic::SupportsExternal(std::uint32_t controller) const {
    // Only the low seven bits hold the controller number, so an external address such as 0x81 is
    // looked up as controller 1. Numbers start at 1 and the profile array at 0.
    controller &= 0x7F;
    return controller >= 1 && controller <= GetControllerCount() &&
           (ProfileData().Controllers[controller - 1].GlobalOptions &
            kGlobalOptionExternalEquipment) != 0;
}

// Masks and range-checks the number as SupportsExternal does. EnableHandset sends nothing to a
// controller that fails this test.
bool TCapiBasic::SupportsHandset(std::uint32_t controller) const {
    controller &= 0x7F;
    return controller >= 1 && controller <= GetControllerCount() &&
           (ProfileData().Controllers[controller - 1].GlobalOptions & kGlobalOptionHandset) != 0;
}

// Accepts a bare controller, a PLCI or an NCCI, since all of them carry the controller in the low
// seven bits. The address is first made internal and then external only if the line wants it and
// the controller supports it, so a stored address follows the line's present setting.
std::uint32_t TCapiBasic::CallAddress(const TCapiLine& line, std::uint32_t address) const {
    address = InternalController(address);
    if (LineUsesExternal(line.LineNumber) && SupportsExternal(address & 0x7F)) {
        address = ExternalController(address);
    }
    return address;
}

// The line number itself is the index, from 1 to kMaxLines. Other numbers are ignored here and
// read as false in LineUsesExternal.
void TCapiBasic::SetLineUsesExternal(std::uint32_t line, bool value) {
    if (line >= 1 && line <= kMaxLines) {
        lineUsesExternal_[line] = value;
    }
}

bool TCapiBasic::LineUsesExternal(std::uint32_t line) const {
    return line >= 1 && line <= kMaxLines && lineUsesExternal_[line];
}

// The number is clamped rather than refused, so the caller gets a valid record in every case: 0
// yields the record of controller 1, and a number too high yields the last one. A write through
// the reference then changes that record.
TControllerSettings& TCapiBasic::GetControllerRecord(std::uint32_t controller) {
    return controllers_.at(std::clamp<std::uint32_t>(controller, 1, kMaxControllers) - 1);
}

void TCapiBasic::SetDefaultController(std::uint32_t controller) {
    // Before registration the real number of controllers is not known, so the array size is the
    // limit. AfterRegister checks the choice again. A number out of range leaves the old default
    // in place.
    const std::uint32_t highest = Registered() ? GetControllerCount() : kMaxControllers;
    if (controller >= 1 && controller <= highest) {
        defaultController_ = controller;
    }
}

// --- registration and listening ---------------------------------------------------------------

void TCapiBasic::BeforeRegister() {}
void TCapiBasic::BeforeRelease() {}
void TCapiBasic::AfterRelease() {}

// Register calls this whether or not the registration succeeded, which is why Registered() is
// tested before listening.
void TCapiBasic::AfterRegister() {
    for (std::uint32_t c = 1; c <= GetControllerCount(); ++c) {
        if (controllers_[c - 1].HandsetAtStart) {
            EnableHandset(c);
        }
    }
    if (Registered() && ListenEnabled) {
        Listen();
    }
    // A default picked before registration can be higher than what is installed: 4 with two
    // controllers present falls back to 1.
    if (defaultController_ > GetControllerCount() || defaultController_ < 1) {
        defaultController_ = 1;
    }
}

bool TCapiBasic::Register(std::uint32_t maxLogicalConnection, std::uint32_t maxBDataBlocks,
                          std::uint32_t maxBDataLen) {
    BeforeRegister();
    const bool result = TCapiDispatch::Register(maxLogicalConnection, maxBDataBlocks, maxBDataLen);
    AfterRegister();
    // The result is that of the registration alone; what Listen or EnableHandset returned in
    // AfterRegister does not change it.
    return result;
}

bool TCapiBasic::Release() {
    // Stays set through both hooks and the release in the base, and is cleared only when all three
    // are done.
    releasing_ = true;
    BeforeRelease();
    const bool result = TCapiDispatch::Release();
    AfterRelease();
    releasing_ = false;
    // A query mode left on would keep the operations of a later registration from sending.
    QueryMode = false;
    return result;
}

// Sends a record that is already built and blocks until it is confirmed. The message number in the
// record is replaced by the one reserved here, as the confirmation is matched by it. The result is
// false if no number is free, the put fails or the wait times out.
bool TCapiBasic::PutRequestAndWait(TCapiMessageRecord& record) {
    const std::uint16_t number = AddPendingRequest(fnNone, 0, 0);
    if (number == 0) {
        return false;
    }
    record.Messagenumber = number;
    // Added before the put, because the confirmation may arrive before PutRecord returns and would
    // then find nobody waiting.
    auto waiter = AddWaiter(number);
    bool confirmed = false;
    if (!IsInfoOk(PutRecord(record))) {
        Trace("Request not initiated (PUT_MSG failed)");
    } else if (WaitForWaiter(*waiter)) {
        confirmed = true;
        // Messages that queued up during the wait are handled before the caller goes on, so it
        // sees their effects.
        HandleQueuedMessages();
    } else {
        Trace("Request timed out, not CONFIRMED");
    }
    // Reached after success, a failed put and a timeout alike, so neither the waiter nor the
    // reserved number is left behind.
    RemoveWaiter(waiter);
    RemovePendingRequest(number);
    return confirmed;
}

bool TCapiBasic::Listen() {
    SetErrorCode(0);
    Trace("Listen");
    // Not an error: the masks stay in the lines, and AfterRegister listens later if ListenEnabled
    // is set.
    if (!Registered()) {
        return true;
    }
    // One LISTEN_REQ per controller serves all lines, so it has to ask for everything some line
    // wants: CIP masks 0x1 and 0x4 are sent as 0x5.
    std::uint32_t infoMask = 0;
    std::uint32_t cipMask = 0;
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        infoMask |= GetLine(n).InfoMask;
        cipMask |= GetLine(n).CIPMask;
    }
    for (std::uint32_t c = 1; c <= GetControllerCount(); ++c) {
        const TControllerSettings& settings = controllers_[c - 1];
        const std::uint32_t address =
            settings.ListenExternal && SupportsExternal(c) ? ExternalController(c) : c;
        TCapiMessageRecord record;
        // With build-only on, ListenReq just fills the record; PutRequestAndWait then gives it its
        // number and sends it. The switch goes back at once so that later requests are really put.
        SetBuildOnly(true);
        ListenReq(record, address, 0, infoMask, cipMask, 0, settings.ListenNumber, {});
        SetBuildOnly(false);
        // A controller that refuses or times out does not end the loop; the remaining ones are
        // still asked to listen.
        PutRequestAndWait(record);
    }
    return ErrorCode() == 0;
}

bool TCapiBasic::EnableHandset(std::uint32_t controller) {
    Trace("EnableHandset for controller #" + std::to_string(controller & 0x7F));
    if (!SupportsHandset(controller)) {
        return false;
    }
    const std::uint16_t number = AddPendingRequest(fnNone, 0, 0);
    if (number == 0) {
        return false;
    }
    // The lock covers adding the waiter and sending the request. Both branches below release it
    // before anything waits, since a wait with the lock held could block the side that has to
    // signal the waiter.
    Lock();
    auto waiter = AddWaiter(number);
    TCapiMessageRecord record;
    const std::uint16_t info =
        FacilityReq(record, ExternalController(controller & 0x7F), number, kFacilityHandset, {});
    bool confirmed = false;
    if (!IsInfoOk(info)) {
        Unlock();
    } else {
        Trace("EnableHandset: waiting for CONF");
        Unlock();
        if (WaitForWaiter(*waiter)) {
            confirmed = true;
            HandleQueuedMessages();
            Trace("EnableHandset: CONFIRMED");
        } else {
            Trace("EnableHandset: timeout, not CONFIRMED");
        }
    }
    // As in PutRequestAndWait, this clean-up must run on each path after the waiter was added.
    RemoveWaiter(waiter);
    RemovePendingRequest(number);
    return confirmed;
}

// Sets or clears the given bits in the InfoMask of the lines and leaves the other bits as they
// are. The controllers learn of the change only through a new LISTEN_REQ, so without relisten it
// takes effect at the next Listen.
void TCapiBasic::SetLinesFlag(std::uint32_t mask, bool on, bool relisten) {
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        TCapiLine& line = GetLine(n);
        line.InfoMask = on ? (line.InfoMask | mask) : (line.InfoMask & ~mask);
    }
    if (relisten && Registered()) {
        Listen();
    }
}

// DoProgress tests this same bit in the line before it opens the B channel ahead of the answer.
void TCapiBasic::SetInbandB3(bool on, bool relisten) {
    SetLinesFlag(kInfoMaskEarlyB3, on, relisten);
}

// The option decides in DoMessageTypeInfo whether a DISCONNECT from the network during early B3 is
// hung up at once or left to the user.
void TCapiBasic::SetLinesOption(bool on, bool relisten) {
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        GetLine(n).SetKeepInBand(on);
    }
    if (relisten && Registered()) {
        Listen();
    }
}

// An invalid line gives 0 and, unlike the call operations, leaves the error code untouched.
std::uint8_t TCapiBasic::GetLineCallKind(std::uint32_t line) {
    return IsValidLine(line) ? GetLine(line).CallKind() : 0;
}

// --- wait slots -------------------------------------------------------------------------------

void TCapiBasic::OpenWaitSlot(TCapiLine& line, std::uint32_t kind, std::uint32_t tag) {
    if (kind >= line.WaitSlots.size()) {
        return;
    }
    // The slot holds one tag, so an earlier wait of this kind is finished, as not failed, before
    // the new tag replaces the old one. Otherwise its owner would never hear of it.
    if (line.WaitSlots[kind].Open) {
        FinishWaitSlot(line, kind, false);
    }
    line.WaitSlots[kind].Open = true;
    line.WaitSlots[kind].Tag = tag;
}

// Ends a wait and reports it through DoFunctionFinished. A slot that is not open is skipped, so
// the handlers can finish several kinds without knowing which operation was started, and a wait is
// reported only once.
void TCapiBasic::FinishWaitSlot(TCapiLine& line, std::uint32_t kind, bool failed) {
    if (kind >= line.WaitSlots.size()) {
        return;
    }
    TRequestWaitSlot& slot = line.WaitSlots[kind];
    if (!slot.Open || slot.Busy) {
        return;
    }
    // Busy keeps a nested finish from reporting again while the callback runs. Open is cleared
    // before the callback, not after it, so a callback that starts the same operation again gets a
    // fresh wait that survives its return.
    slot.Busy = true;
    slot.Open = false;
    DoFunctionFinished(line, kind, slot.Tag, failed);
    slot.Busy = false;
}

// Ends a wait without reporting it. This is for requests that could not be sent: the operation
// itself tells its caller by returning false.
void TCapiBasic::CloseWaitSlot(TCapiLine& line, std::uint32_t kind) {
    if (kind < line.WaitSlots.size()) {
        line.WaitSlots[kind].Open = false;
    }
}

// Sends a request with the line marked beforehand. The reply can be handled inside put, and a mark
// made afterwards would overwrite the newer state. If put fails no reply will come, so unmark must
// undo all that mark did; after a successful put it must not run.
bool TCapiBasic::PutMarked(const std::function<void()>& mark,
                           const std::function<std::uint16_t()>& put,
                           const std::function<void()>& unmark) {
    mark();
    if (IsInfoOk(put())) {
        return true;
    }
    unmark();
    return false;
}

// --- call operations ----------------------------------------------------------------------------

bool TCapiBasic::MakeCall(std::uint32_t n, std::uint32_t tag) {
    TCapiLine* line = BeginOperation(n, "Basic.MakeCall");
    if (line == nullptr) {
        return false;
    }
    if (line->IsBusy()) {
        SetErrorCode(kCapiStatusInvalidState);
        return false;
    }
    // In query mode the method ends after the checks above, and its result says whether a call
    // could be made now.
    if (!QueryMode) {
        Trace("MakeCall");
        // The line has no PLCI yet, so the message number is what ties the request to line n.
        const std::uint16_t number = AddPendingRequest(fnMakeCall, n, 0);
        if (number == 0) {
            SetErrorCode(kCapiStatusRequestFailed);
            return false;
        }
        CapiConnectParams p;
        p.CIPValue = static_cast<std::uint16_t>(line->CIPValue);
        p.CalledPartyNumber = line->GetNumberStruct(kCalledNumber);
        p.CallingPartyNumber = line->GetNumberStruct(kCallingNumber);
        p.CalledPartySubaddress = line->GetNumberStruct(kCalledSubaddress);
        p.CallingPartySubaddress = line->GetNumberStruct(kCallingSubaddress);
        p.BProtocol = lineBProtocol(*line);
        p.BC = line->GetStructParam(kBearerCapability);
        p.LLC = line->GetStructParam(kLowLayerCompatibility);
        p.HLC = line->GetStructParam(kHighLayerCompatibility);
        // The CONNECT_CONF, and the DISCONNECT_IND of a call the network refuses at once,
        // need the call marked as under way; a mark set after them would outlive the call and
        // leave the idle line busy for good.
        const auto mark = [&] {
            line->Controller = defaultController_;
            line->Outgoing = 1;
            // Together with a PLCI of 0 this tells HangUp that the call cannot be addressed yet.
            // HandleConnectConf clears it.
            line->ConnectRequested = true;
            // HandleConnectB3ActiveInd ends this wait as a success; HandleConnectConf with an
            // error, or HandleDisconnectInd, ends it as failed.
            OpenWaitSlot(*line, fnMakeCall, tag);
        };
        const auto put = [&] {
            TCapiMessageRecord record;
            return ConnectReq(record, CallAddress(*line, defaultController_), number, p);
        };
        const auto unmark = [&] {
            // The line stays as it was: no call is under way and nobody waits for one.
            RemovePendingRequest(number);
            line->ConnectRequested = false;
            line->Outgoing = 0;
            line->Controller = 0;
            CloseWaitSlot(*line, fnMakeCall);
        };
        if (!PutMarked(mark, put, unmark)) {
            SetErrorCode(kCapiStatusRequestFailed);
        }
    }
    return ErrorCode() == 0;
}

bool TCapiBasic::LineDial(std::uint32_t n, const std::string& digits) {
    TCapiLine* line = BeginOperation(n, "Basic.LineDial");
    if (line == nullptr) {
        return false;
    }
    if (!QueryMode) {
        Trace("LineDial");
    }
    // Further digits belong to a number being dialled out; the number of an incoming call
    // that rings is the own one, and digits added to it would go to the journal.
    const bool allowed = (line->State == kLineSetup && !line->IsIncomingCall()) ||
                         (line->State == kLineConnected && line->EarlyB3Phase() == kEarlyB3Active);
    if (!allowed) {
        SetErrorCode(kCapiStatusInvalidState);
        return false;
    }
    // This test and the state test before it also run in query mode, so a query gives the same
    // refusals as a real call.
    if (digits.empty()) {
        SetErrorCode(kCapiStatusInvalidParameter);
        return false;
    }
    if (!QueryMode) {
        // HandleInfoConf removes this entry and uses it to recognise the confirmation as one that
        // belongs to dialled digits.
        const std::uint16_t number = AddPendingRequest(fnLineDial, n, 0);
        if (number == 0) {
            SetErrorCode(kCapiStatusRequestFailed);
            return false;
        }
        // The request carries the new digits only, while the line collects the whole number: with
        // 030 stored and 12 dialled, 12 is sent and the line then holds 03012. Both are cut to
        // kMaxPartyDigits. The other members of the number are copied from the line.
        TCapiPartyNumber called = line->CalledNumber;
        called.Digits = digits.substr(0, kMaxPartyDigits);
        CapiHeldStruct calledStruct;
        EncodeCalledPartyNumber(calledStruct, called);
        // The INFO_CONF announces the line with its number, and may come first.
        const std::string dialled = line->CalledNumber.Digits;
        const auto put = [&] {
            TCapiMessageRecord record;
            return InfoReq(record, CallAddress(*line, line->PLCI), number, calledStruct, {});
        };
        if (!PutMarked(
                [&] { line->CalledNumber.Digits = (dialled + digits).substr(0, kMaxPartyDigits); },
                put,
                [&] {
                    // Restored from the saved copy; taking the new digits off the end would go
                    // wrong where the joined number was cut.
                    line->CalledNumber.Digits = dialled;
                    RemovePendingRequest(number);
                })) {
            SetErrorCode(kCapiStatusRequestFailed);
        }
    }
    return ErrorCode() == 0;
}

// A reject of 0 accepts the call; HangUp passes another value to refuse it. The wait ends as a
// success in HandleConnectB3ActiveInd, once the B channel is up, and as failed in
// HandleDisconnectInd.
bool TCapiBasic::AnswerCall(std::uint32_t n, std::uint16_t reject, std::uint32_t tag) {
    TCapiLine* line = BeginOperation(n, "Basic.AnswerCall");
    if (line == nullptr) {
        return false;
    }
    if (!line->IsIncomingCall()) {
        SetErrorCode(kCapiStatusInvalidState);
        return false;
    }
    if (!QueryMode) {
        Trace("AnswerCall");
        CapiConnectResponseParams p;
        p.Reject = reject;
        p.BProtocol = lineBProtocol(*line);
        p.ConnectedNumber = line->GetNumberStruct(kConnectedNumber);
        p.ConnectedSubaddress = line->GetNumberStruct(kConnectedSubaddress);
        p.LLC = line->GetStructParam(kLowLayerCompatibility);
        // The CONNECT_ACTIVE_IND or DISCONNECT_IND that ends the wait may come first.
        const auto put = [&] {
            TCapiMessageRecord record;
            // The response must carry the message number of the CONNECT_IND it answers, which
            // HandleConnectInd kept in the line.
            return ConnectResp(record, CallAddress(*line, line->PLCI), line->ConnectIndNumber, p);
        };
        if (!PutMarked([&] { OpenWaitSlot(*line, fnAnswerCall, tag); }, put,
                       [&] { CloseWaitSlot(*line, fnAnswerCall); })) {
            SetErrorCode(kCapiStatusResponseFailed);
        }
    }
    return ErrorCode() == 0;
}

// Refuses a call by accepting it and clearing it again: AnswerCall sends a normal acceptance, and
// HandleConnectB3ActiveInd hangs up when it finds HardRejectCall set. Until then Write sends
// nothing and HandleDataB3Ind drops what arrives.
bool TCapiBasic::HardReject(std::uint32_t n, std::uint32_t tag) {
    TCapiLine* line = BeginOperation(n, "Basic.HardReject");
    if (line == nullptr) {
        return false;
    }
    if (!line->IsIncomingCall()) {
        SetErrorCode(kCapiStatusInvalidState);
        return false;
    }
    if (!QueryMode) {
        Trace("HardReject");
        line->HardRejectCall = true;
        // Open before the answer goes out: the call may end before AnswerCall returns.
        OpenWaitSlot(*line, fnHardReject, tag);
    }
    // AnswerCall begins an operation of its own, so the error code returned below is the one it
    // left. In query mode no slot was opened and there is none to close.
    if (!AnswerCall(n, 0, 0) && !QueryMode) {
        CloseWaitSlot(*line, fnHardReject);
    }
    return ErrorCode() == 0;
}

// Clears the call itself, as opposed to its B3 connection. HangUp uses it directly, and
// HandleDisconnectB3Ind uses it once the B3 connection is gone.
void TCapiBasic::DisconnectCall(TCapiLine& line) {
    TCapiMessageRecord record;
    const std::uint16_t info =
        DisconnectReq(record, CallAddress(line, line.PLCI), NextMessageNumber(),
                      additionalInfoMembers(line.DisconnectInfo));
    // Freed only after the request was built from it, and freed even if the put failed: the
    // additional info counts for one disconnect.
    FreeCapiStruct(line.DisconnectInfo);
    if (!IsInfoOk(info)) {
        SetErrorCode(kCapiStatusRequestFailed);
    }
}

// Picks the request that clears the call from the state the line is in, and reports the end
// through the fnHangUp slot when HandleDisconnectInd runs. With an open B channel this takes two
// steps: DISCONNECT_B3_REQ here, then DISCONNECT_REQ from HandleDisconnectB3Ind.
bool TCapiBasic::HangUp(std::uint32_t n, std::uint32_t tag) {
    TCapiLine* line = BeginOperation(n, "Basic.HangUp");
    if (line == nullptr) {
        return false;
    }
    if (!QueryMode) {
        Trace("HangUp requested on Line " + std::to_string(n));
    }
    if (!line->IsBusy()) {
        SetErrorCode(kCapiStatusInvalidState);
        return false;
    }
    // Kept in a copy, because messages handled during a put may change the line's state while the
    // decisions below still need the one found at the start.
    const std::uint8_t state = line->State;
    if (!QueryMode) {
        // Open before any request goes out: the DISCONNECT_IND that ends the wait may be
        // handled before the put returns.
        OpenWaitSlot(*line, fnHangUp, tag);
    }
    if (line->ConnectRequested && line->PLCI == 0) {
        // The call has no PLCI yet: it is cleared as soon as CONNECT_CONF brings one.
        if (!QueryMode) {
            line->HangUpRequested = true;
        }
    } else if (line->IsIncomingCall()) {
        if (!QueryMode) {
            line->SetHangUpFlag(true);
        }
        // Runs in query mode too, where it only checks. The non-zero reject refuses the ringing
        // call. AnswerCall opens its own wait under the same tag, so the coming DISCONNECT_IND
        // ends both: fnAnswerCall as failed and fnHangUp as done.
        AnswerCall(n, 2, tag);
    } else if (state == kLineBConnecting || state == kLineConnected) {
        if (!QueryMode) {
            // Only the B3 connection is cleared here. The initiative makes HandleDisconnectB3Ind
            // go on to clear the call itself, unless KeepDChannel is set.
            line->SetB3Initiative(true);
            line->SetHangUpFlag(true);
            TCapiMessageRecord record;
            const std::uint16_t info =
                DisconnectB3Req(record, CallAddress(*line, line->NCCI), NextMessageNumber(), {});
            if (!IsInfoOk(info)) {
                SetErrorCode(kCapiStatusRequestFailed);
            }
        }
    } else if (state == kLineSetup || state == kLineDConnected || state == kLineDisconnecting ||
               state == kLineSuspending || state == kLineSuspended ||
               (state >= kLineResuming && state <= kLineConferenceEnding)) {
        if (!QueryMode) {
            // These states go straight to DISCONNECT_REQ, with no DISCONNECT_B3_REQ before it.
            line->SetB3Initiative(true);
            line->SetHangUpFlag(true);
            DisconnectCall(*line);
        }
    } else if (state == kLineDisconnected || state == kLineDisconnectingB ||
               state == kLineResumeRequested) {
        // Already clearing: nothing to send. A user who hangs up just as the network
        // clears the call has done nothing wrong.
    } else {
        // A state no layer knows.
        SetErrorCode(kCapiStatusInvalidState);
    }
    if (!QueryMode) {
        // The branches above report failure through the error code, AnswerCall included, so one
        // test here covers them all.
        if (ErrorCode() != 0) {
            CloseWaitSlot(*line, fnHangUp);  // nothing went out: nothing to wait for
        } else if (state == kLineDisconnected) {
            FinishWaitSlot(*line, fnHangUp, false);  // the call is gone already
        }
    }
    return ErrorCode() == 0;
}

bool TCapiBasic::Write(std::uint32_t n, const std::uint8_t* data, std::size_t length,
                       std::size_t& written) {
    return Write(n, data, length, written, 0);
}

bool TCapiBasic::Write(std::uint32_t n, const std::uint8_t* data, std::size_t length,
                       std::size_t& written, int hops) {
    // Set first, so the count is valid on the early returns as well.
    written = 0;
    TCapiLine* line = BeginOperation(n, "Basic.Write");
    if (line == nullptr) {
        return false;
    }
    // A linked line passes its data on, once: a chain of links never forwards further.
    if (line->State == kLineInConference && line->LinkedLine == n && hops == 0 &&
        line->PartnerLine != n) {
        // The partner goes through BeginOperation again, so the error code and the count the
        // caller gets are those of the partner line.
        return Write(line->PartnerLine, data, length, written, hops + 1);
    }
    if ((line->State != kLineConnected && line->State != kLineInConference) ||
        line->HardRejectCall || QueryMode) {
        // A line that cannot send now is no error: the result is true with nothing written, so
        // callers must look at the count and not only at the result.
        return ErrorCode() == 0;
    }
    // Splits the data into blocks: with a MaxBDataLen of 2048 and send blocks at least that large,
    // 5000 bytes go out as 2048, 2048 and 904. When no block is free the loop ends early, still
    // without an error, and the caller offers the rest again from the written offset.
    while (written < length) {
        TCapiSendBlock* block = line->GetFreeBlock();
        if (block == nullptr) {
            break;
        }
        const std::size_t chunk =
            std::min({static_cast<std::size_t>(MaxBDataLen()), length - written,
                      static_cast<std::size_t>(block->Size)});
        std::memcpy(block->Data, data + written, chunk);
        TCapiMessageRecord record;
        // The block index travels as the data handle. The DATA_B3_CONF brings it back, and
        // HandleDataB3Conf releases the block by it.
        const std::uint16_t info = DataB3Req(record, line->NCCI, NextMessageNumber(), block->Data,
                                             static_cast<std::uint16_t>(chunk), block->Index, 0);
        if (info != 0) {
            break;
        }
        block->InUse = true;
        block->DataLength = static_cast<std::uint16_t>(chunk);
        written += chunk;
    }
    return ErrorCode() == 0;
}

void TCapiBasic::StopLineData(std::uint32_t n) {
    if (IsValidLine(n)) {
        GetLine(n).SendBlocked = true;
    }
}

// --- texts ------------------------------------------------------------------------------------

std::string TCapiBasic::GetLineStateText(std::uint32_t n) {
    const std::uint8_t state = GetLineState(n);
    // Without a registration, or with a state beyond the last known one, a single fixed text is
    // returned and the line itself is not looked at.
    if (!Registered() || state > kLineDisconnectingB) {
        return ResText(50009);
    }
    switch (state) {
        case kLineIdle:
            return ResText(50000);
        case kLineDisconnected:
            return ResText(50001);
        case kLineSetup:
            return ResText(GetLine(n).Outgoing ? 50003 : 50002);
        case kLineDConnected:
            return ResText(50004);
        case kLineBConnecting:
            return ResText(50005);
        case kLineConnected: {
            return ResText(GetLine(n).InBandFromExchange() ? 50010 : 50006);
        }
        case kLineDisconnecting:
            return ResText(50007);
        default:
            return ResText(50008);
    }
}

std::string TCapiBasic::GetRequestKindName(std::uint32_t kind) {
    switch (kind) {
        case fnNone:
            return "fnNone";
        case fnMakeCall:
            return "fnMakeCall";
        case fnAnswerCall:
            return "fnAnswerCall";
        case fnHangUp:
            return "fnHangUp";
        case fnHardReject:
            return "fnHardReject";
        case fnLineDial:
            return "fnLineDial";
        case fnSuspend:
            return "fnSuspend";
        case fnResume:
            return "fnResume";
        case fnHold:
            return "fnHold";
        case fnRetrieve:
            return "fnRetrieve";
        case fnWriteFile:
            return "fnWriteFile";
        case fnTapeDataStart:
            return "fnTapeDataStart";
        default:
            // An unknown kind still shows up in a trace, as a number of at least two digits: 7
            // gives 07.
            return formatText("%.2d", kind);
    }
}

std::string TCapiBasic::GetConnectionKindText(std::uint8_t kind) {
    switch (kind) {
        case 0:
            return "Inv";
        case 1:
            return "Con";
        case 2:
            return "Tel";
        case 3:
            return "Fax";
        default:
            return formatText("unknown (%.2d)", kind);
    }
}

// Writes one trace line per line with its addresses in hex: a PLCI of 0x101 appears as 0101.
// DoError and BeforeDispatch both use it, so a trace shows the lines at each error and ahead of
// each message.
void TCapiBasic::TraceLineStatus() {
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        const TCapiLine& line = GetLine(n);
        Trace(formatText("  Line#%d[%s]: Adr=%.2x PLCI=%.4x NCCI=%.8x Status=%d (%s)", n,
                         GetConnectionKindText(line.LineType).c_str(), line.Controller, line.PLCI,
                         line.NCCI, line.State, GetLineStateText(n).c_str()));
    }
}

// --- hooks with no work here --------------------------------------------------------------------

void TCapiBasic::DoCanAcceptCall(TCapiLine&, bool&) {}
void TCapiBasic::DoFacilityElement(TCapiLine&, TCapiMessageRecord&, CapiStructRef) {}
void TCapiBasic::DoDateTime(TCapiLine&, const TCapiLineDateTime&) {}
// Called only for data that is not empty; DoInfoInd has stored it in the line by then.
void TCapiBasic::DoUserUserData(TCapiLine&, const TCapiUserUserData&) {}
void TCapiBasic::DoDisplay(TCapiLine&, const std::string&) {}
// The number is the kind worked out in HandleFacilityInd: 0 for a text of "+", 1 for "-", 2 for
// anything else.
void TCapiBasic::DoHandsetDigits(TCapiLine&, int, const std::string&) {}
// Called by FinishWaitSlot with the kind of operation, the tag given when it was started and
// whether it failed. The slot is already closed, so an override may start the same operation again
// from here.
void TCapiBasic::DoFunctionFinished(TCapiLine&, std::uint32_t, std::uint32_t, bool) {}
// Called only when the CONNECT_ACTIVE_IND brought a connected number with digits in it.
void TCapiBasic::DoConnectActive(TCapiLine&) {}
void TCapiBasic::DoManufacturerConf(TCapiLine&, std::span<const std::uint8_t>) {}
void TCapiBasic::DoManufacturerInd(TCapiLine&, std::span<const std::uint8_t>) {}

// Only the combined cause is kept, under its own kind of reason, so the reasons of DISCONNECT_IND
// and DISCONNECT_B3_IND do not replace it. The separate parts are there for overrides.
void TCapiBasic::DoCause(TCapiLine& line, std::uint16_t cause, std::uint8_t, std::uint8_t,
                         std::uint8_t, std::uint8_t) {
    line.SetReason(kReasonCause, cause);
}

// DoInfoInd has already stored the value in the line, so an override that leaves out this trace
// loses nothing else.
void TCapiBasic::DoCharging(TCapiLine& line, std::uint8_t kind, std::uint32_t value) {
    if (kind == 0) {
        Trace(formatText("#%d TotalChargesUnits=%d", line.LineNumber, value));
    } else if (kind == 1) {
        Trace(formatText("#%d TotalChargesCurrency=%d", line.LineNumber, value));
    }
}

void TCapiBasic::DoChannelId(TCapiLine& line, const std::string& text) {
    line.ChannelText = text;
}

void TCapiBasic::DoProgress(TCapiLine& line, std::uint8_t description, std::uint8_t, std::uint8_t) {
    // Opens the B channel before the answer, and only for a call in setup on a line whose InfoMask
    // has the bit set by SetInbandB3.
    if (description != 8 || line.State != kLineSetup || !(line.InfoMask & kInfoMaskEarlyB3)) {
        return;
    }
    // The CONNECT_B3_CONF and CONNECT_B3_ACTIVE_IND move the phase on and may come first.
    const CapiEarlyB3Phase phase = line.EarlyB3Phase();
    // From Requested the phase goes to Active when the B channel is up, or back to None if the
    // CONNECT_B3_CONF reports an error. HandleConnectActiveInd turns Active into Connected when
    // the call is answered. A put that fails restores the phase found before.
    PutMarked([&] { line.SetEarlyB3Phase(kEarlyB3Requested); },
              [&] {
                  TCapiMessageRecord record;
                  return ConnectB3Req(record, CallAddress(line, line.PLCI), NextMessageNumber(),
                                      {});
              },
              [&] { line.SetEarlyB3Phase(phase); });
}

void TCapiBasic::DoMessageTypeInfo(TCapiLine& line, std::uint8_t messageType) {
    switch (messageType) {
        case kQ931Alerting:
        case kQ931SetupAcknowledge:
            // The line's state does not change here. It is announced again so that listeners
            // notice the new message type.
            line.MessageType = messageType;
            AnnounceState(line);
            break;
        case kQ931Disconnect:
            // Only the in-band information before the answer waits for the user to release
            // the call; a call that was answered (or never had its B channel early) the
            // network clears itself, and a request of ours would cross its clearing.
            if (line.EarlyB3Phase() == kEarlyB3None || line.EarlyB3Phase() == kEarlyB3Connected) {
                break;
            }
            // Set before the announcement, so that a listener can tell this case apart from the
            // unchanged line state.
            line.SetEarlyB3Phase(kEarlyB3Disconnect);
            AnnounceState(line);
            // With the option off the call is cleared at once. With it on, the in-band tone or
            // announcement stays audible until the user hangs up.
            if (!line.KeepInBand()) {
                HangUp(line.LineNumber, 0);
            }
            break;
        default:
            break;
    }
}

// The top two bits of the info number choose the meaning of its low byte. With only 0x8000 set it
// is a message type, with only 0x4000 a charge, and with neither an information element: 0x8001 is
// message type 0x01, 0x4001 is charge kind 1, 0x0008 is element 0x08. Numbers with both bits set
// are ignored.
void TCapiBasic::DoInfoInd(TCapiLine& line, std::uint16_t infoNumber, TCapiMessageRecord& record,
                           CapiStructRef element) {
    TCapiReadStruct parsed;
    parsed.Parse(element);
    const Q931Octets octets = parsed.Data();
    const std::uint8_t low = static_cast<std::uint8_t>(infoNumber);
    const bool messageType = (infoNumber & 0x8000) && !(infoNumber & 0x4000);
    const bool charge = (infoNumber & 0x4000) && !(infoNumber & 0x8000);
    if (messageType) {
        DoMessageTypeInfo(line, low);
    } else if (charge) {
        // Kind 0 counts units and kind 1 an amount of currency. Each has its own member in the
        // line; other kinds are dropped.
        if (low == 0 || low == 1) {
            const std::uint32_t value = DecodeQ931ChargeValue(octets);
            (low == 0 ? line.ChargeUnits : line.ChargeCurrency) = value;
            DoCharging(line, low, value);
        }
    } else if (!(infoNumber & 0xC000)) {
        switch (low) {
            case kQ931Cause: {
                Q931Cause cause;
                DecodeQ931Cause(octets, cause);
                DoCause(line, cause.CapiCause, cause.CauseClass, cause.CauseValue, cause.Location,
                        cause.CodingStandard);
                break;
            }
            case kQ931ChannelIdentification: {
                Q931ChannelIdentification channel;
                DecodeQ931ChannelIdentification(octets, channel);
                DoChannelId(line, channel.Channel);
                break;
            }
            case kQ931Facility:
                // Passed on undecoded together with the whole message; reading it is left to the
                // override.
                DoFacilityElement(line, record, element);
                break;
            case kQ931Progress: {
                Q931Progress progress;
                DecodeQ931Progress(octets, progress);
                DoProgress(line, progress.Description, progress.Location, progress.CodingStandard);
                break;
            }
            case kQ931Display:
                DoDisplay(line, DecodeQ931Display(octets));
                break;
            case kQ931DateTime: {
                Q931DateTime t;
                DecodeQ931DateTime(octets, t);
                // The two zeros fill members for which the element brings no value, one between
                // month and day and one after the seconds.
                line.DateTime = TCapiLineDateTime{fullYear(t.Year), t.Month,  0,        t.Day,
                                                  t.Hour,           t.Minute, t.Second, 0};
                DoDateTime(line, line.DateTime);
                break;
            }
            case kQ931UserUser: {
                const std::string data = DecodeQ931UserUser(octets);
                // Empty data still replaces what the line held before, but it is not announced.
                line.UserUser = TCapiUserUserData{static_cast<std::uint16_t>(data.size()), data};
                if (!data.empty()) {
                    DoUserUserData(line, line.UserUser);
                }
                break;
            }
            default:
                break;
        }
    }
}

void TCapiBasic::DoDataReceived(TCapiLine& line, const std::uint8_t* data, std::size_t length) {
    // The sinks get only blocks with content. The OnSyncDataReceive callback below is called for
    // empty blocks too, so it must cope with a null pointer and a length of 0.
    if (data != nullptr && length > 0) {
        line.FeedBChannelSinks({data, length});
    }
    if (OnSyncDataReceive) {
        OnSyncDataReceive(line, data, length);
    }
}

// Reports the current state once more, for changes that listeners should see although the state
// itself stays the same, such as a new message type or more dialled digits.
void TCapiBasic::AnnounceState(TCapiLine& line) {
    DoSyncStateChange(line, line.State);
}

// --- message handlers ---------------------------------------------------------------------------

void TCapiBasic::BeforeDispatch(TCapiMessageRecord& record) {
    TCapiDispatch::BeforeDispatch(record);
    if (TraceWanted()) {
        // Traced before the handler runs, so the entry shows the lines as the message found them.
        TraceLineStatus();
    }
}

void TCapiBasic::HandleConnectInd(TCapiLine& line, TCapiMessageRecord& r) {
    // Marked as answered although the CONNECT_RESP of an accepted call goes out only later, from
    // AnswerCall. Only a refused call gets its response in this method.
    r.Answered = 1;
    // A line marked as outgoing keeps the numbers and parameters it was given for its own call.
    if (!line.Outgoing) {
        line.SetCIPValue(r.CIPValue);
        line.SetNumberStruct(kCalledNumber, r.CalledPartyNumber);
        line.SetNumberStruct(kCalledSubaddress, r.CalledPartySubaddress);
        line.SetNumberStruct(kCallingNumber, r.CallingPartyNumber);
        line.SetNumberStruct(kCallingSubaddress, r.CallingPartySubaddress);
        line.SetStructParam(kBearerCapability, r.BC);
        line.SetStructParam(kLowLayerCompatibility, r.LLC);
        line.SetStructParam(kHighLayerCompatibility, r.HLC);
    }
    // The low seven bits of the address are the controller, the whole address is the PLCI: 0x0102
    // is a call on controller 2. The PLCI must be stored before DoCanAcceptCall and the requests
    // below, which address the call by it.
    line.Controller = r.Address & 0x7F;
    line.PLCI = r.Address;
    line.ConnectIndNumber = r.Messagenumber;
    if (TraceWanted()) {
        std::string text;
        GetCallingPartyText(line.CallingNumber, text);
        Trace(text);
        GetCalledPartyText(line.CalledNumber, text);
        Trace(text);
    }
    // The call is taken unless an override of DoCanAcceptCall clears this.
    bool accept = true;
    DoCanAcceptCall(line, accept);
    TCapiMessageRecord record;
    if (accept) {
        if (line.SendAlert()) {
            AlertReq(record, CallAddress(line, line.PLCI), NextMessageNumber(), {});
        }
        SetLineState(line.LineNumber, kLineSetup);
    } else {
        CapiConnectResponseParams refuse;
        refuse.Reject = 1;  // ignore the call: another device may take it
        ConnectResp(record, CallAddress(line, line.PLCI), r.Messagenumber, refuse);
        // In this state HangUp has nothing left to send.
        SetLineState(line.LineNumber, kLineDisconnectingB);
    }
}

void TCapiBasic::HandleConnectActiveInd(TCapiLine& line, TCapiMessageRecord& r) {
    r.Answered = 1;
    line.SetNumberStruct(kConnectedNumber, r.ConnectedNumber);
    line.SetNumberStruct(kConnectedSubaddress, r.ConnectedSubaddress);
    TCapiMessageRecord record;
    ConnectActiveResp(record, r.Address, r.Messagenumber);
    // With early B3 the B channel is already up and no further CONNECT_B3_ACTIVE_IND is due, so
    // the line is fully connected now. Otherwise only the D channel is, and
    // HandleConnectB3ActiveInd completes the step later.
    if (line.EarlyB3Phase() == kEarlyB3Active) {
        line.SetEarlyB3Phase(kEarlyB3Connected);
        SetLineState(line.LineNumber, kLineConnected);
    } else {
        SetLineState(line.LineNumber, kLineDConnected);
    }
    AnnounceState(line);
    // HandleConnectConf gives the initiative to the calling side, which opens the B channel here.
    // It is taken away once the channel is active, so a call with early B3 does not ask a second
    // time. On an incoming call the other side opens it and HandleConnectB3Ind answers.
    if (line.B3Initiative()) {
        ConnectB3Req(record, CallAddress(line, line.PLCI), NextMessageNumber(), {});
    }
    if (!line.ConnectedNumber.Digits.empty()) {
        DoConnectActive(line);
    }
}

void TCapiBasic::HandleDisconnectInd(TCapiLine& line, TCapiMessageRecord& r) {
    r.Answered = 1;
    TCapiMessageRecord record;
    DisconnectResp(record, r.Address, r.Messagenumber);
    // Stored before the waits are finished, so that their callbacks can read why the call ended.
    line.SetReason(kReasonDisconnect, r.Reason);
    // The end of the call means failure for whoever waited for a connection and success for
    // whoever wanted it cleared. These callbacks run while the line still has its old state and
    // PLCI, so they do not find it idle yet.
    FinishWaitSlot(line, fnMakeCall, true);
    FinishWaitSlot(line, fnAnswerCall, true);
    FinishWaitSlot(line, fnHangUp, false);
    FinishWaitSlot(line, fnHardReject, false);
    SetLineState(line.LineNumber, kLineDisconnected);
    // Cleared last, so code that runs within SetLineState still sees the addresses of the ended
    // call.
    line.PLCI = 0;
    line.NCCI = 0;
}

void TCapiBasic::HandleInfoInd(TCapiLine& line, TCapiMessageRecord& r) {
    DoInfoInd(line, r.InfoNumber, r, r.InfoElement);
}

void TCapiBasic::HandleInfoConf(TCapiLine& line, TCapiMessageRecord& r) {
    // Only a confirmation that matches a request still pending, such as one from LineDial, leads
    // to an announcement; the entry is removed so that it counts once.
    if (r.Messagenumber != 0 && FindPendingRequest(r.Messagenumber) != 0) {
        RemovePendingRequest(r.Messagenumber);
        AnnounceState(line);
    }
}

void TCapiBasic::HandleConnectConf(TCapiLine& line, TCapiMessageRecord& r) {
    line.ConnectRequested = false;
    // Info values below 0x100 report success, possibly with a remark, so they are not treated as
    // errors.
    if (r.Info < 0x100) {
        line.Controller = r.Address & 0x7F;
        line.PLCI = r.Address;
        line.SetB3Initiative(true);
        SetLineState(line.LineNumber, kLineSetup);
        // Carries out a HangUp that came before the call had a PLCI. PLCI and state are set by
        // now, so HangUp can send its DISCONNECT_REQ. The flag is cleared first so that the wish
        // is acted on once.
        if (line.HangUpRequested) {
            line.HangUpRequested = false;
            HangUp(line.LineNumber, 0);
        }
        return;
    }
    // The call attempt failed: the line that asked goes back to idle, and whoever waits
    // for the call learns that it failed.
    line.SetReason(kReasonDisconnect, r.Info);
    FinishWaitSlot(line, fnMakeCall, true);
    SetLineState(line.LineNumber, kLineDisconnected);
}

void TCapiBasic::HandleDisconnectConf(TCapiLine& line, TCapiMessageRecord&) {
    // The request is accepted but the call is not over: the line keeps its PLCI until
    // HandleDisconnectInd.
    SetLineState(line.LineNumber, kLineDisconnectingB);
}

void TCapiBasic::HandleConnectB3Conf(TCapiLine& line, TCapiMessageRecord& r) {
    if (r.Info < 0x100) {
        line.NCCI = r.Address;
        SetLineState(line.LineNumber, kLineBConnecting);
    } else if (line.EarlyB3Phase() == kEarlyB3Requested) {
        line.SetEarlyB3Phase(kEarlyB3None);
    }
}

void TCapiBasic::HandleConnectB3Ind(TCapiLine& line, TCapiMessageRecord& r) {
    line.NCCI = r.Address;
    TCapiMessageRecord record;
    // The 0 accepts the connection; the line then waits for CONNECT_B3_ACTIVE_IND.
    ConnectB3Resp(record, r.Address, r.Messagenumber, 0, {});
    r.Answered = 1;
    SetLineState(line.LineNumber, kLineBConnecting);
}

void TCapiBasic::HandleConnectB3ActiveInd(TCapiLine& line, TCapiMessageRecord& r) {
    // From here on a B3 connection that the other side closes does not by itself clear the call.
    // HangUp, or a DISCONNECT_B3_CONF, turns the initiative on again.
    line.SetB3Initiative(false);
    TCapiMessageRecord record;
    ConnectB3ActiveResp(record, r.Address, r.Messagenumber);
    r.Answered = 1;
    if (line.EarlyB3Phase() == kEarlyB3Requested) {
        line.SetEarlyB3Phase(kEarlyB3Active);
    }
    SetLineState(line.LineNumber, kLineConnected);
    // With early B3 this point comes before the call is answered, so the wait of MakeCall ends
    // here already.
    FinishWaitSlot(line, fnMakeCall, false);
    FinishWaitSlot(line, fnAnswerCall, false);
    // Second half of HardReject: the call was accepted only to be cleared now.
    if (line.HardRejectCall) {
        HangUp(line.LineNumber, 0);
    }
}

void TCapiBasic::HandleDisconnectB3Conf(TCapiLine& line, TCapiMessageRecord&) {
    line.SetB3Initiative(true);
    // The state may have moved on by the time the confirmation is handled, and must not be set
    // back.
    if (line.State == kLineConnected) {
        SetLineState(line.LineNumber, kLineDisconnecting);
    }
}

void TCapiBasic::HandleDisconnectB3Ind(TCapiLine& line, TCapiMessageRecord& r) {
    TCapiMessageRecord record;
    DisconnectB3Resp(record, r.Address, r.Messagenumber);
    r.Answered = 1;
    line.NCCI = 0;
    line.SetReason(kReasonB3, r.Reason_B3);
    // A held call gives up its B channel but lives on, so neither its state nor its D channel is
    // touched.
    if (line.State == kLineHeld) {
        return;
    }
    SetLineState(line.LineNumber, kLineDConnected);
    // Second step of a HangUp: the B3 connection is gone and now the call itself is cleared.
    // KeepDChannel stops this and leaves the call up without a B channel.
    if (!line.KeepDChannel && line.B3Initiative()) {
        DisconnectCall(line);
    }
}

void TCapiBasic::HandleDataB3Conf(TCapiLine& line, TCapiMessageRecord& r) {
    // The handle is the block index that Write sent along; the block is then free for the next
    // Write.
    line.ReleaseBlock(r.DataHandle);
}

void TCapiBasic::HandleDataB3Ind(TCapiLine& line, TCapiMessageRecord& r) {
    // Data of a call that is being hard rejected is neither counted nor passed on, but it still
    // gets its response below.
    if (!line.HardRejectCall) {
        line.AddReceivedBytes(r.DataHandle, r.DataLength);
        DoDataReceived(line, r.Data, r.Data != nullptr ? r.DataLength : 0);
    }
    TCapiMessageRecord record;
    // Sent only after the data was used, because the response gives the buffer back. It must go
    // out for dropped data too, or the driver would stop delivering once its window of unanswered
    // blocks is full.
    DataB3Resp(record, r.Address, r.Messagenumber, r.DataHandle);
    r.Answered = 1;
}

void TCapiBasic::HandleFacilityInd(TCapiLine& line, TCapiMessageRecord& r) {
    if (r.FacilitySelector == kFacilityHandset) {
        TCapiReadStruct parameter;
        parameter.Parse(r.FacilityIndicationParameter);
        std::string text;
        parameter.GetChars(0, SIZE_MAX, text);
        // A text of "+" gives 0 and "-" gives 1. Anything else, such as "5" or an empty text,
        // gives 2, and the text itself is passed along.
        const int kind = text == "+" ? 0 : text == "-" ? 1 : 2;
        DoHandsetDigits(line, kind, text);
    }
    // Runs for every selector, so the handset input handled above reaches the base as well.
    TCapiDispatch::HandleFacilityInd(line, r);
}

void TCapiBasic::HandleManufacturerConf(TCapiLine& line, TCapiMessageRecord& r) {
    TCapiDispatch::HandleManufacturerConf(line, r);
    std::span<const std::uint8_t> part;
    // Only a message whose header decodes with result 0 reaches the hook, which gets the part
    // behind the header. The base has seen the message in either case.
    if (DecodeManufacturerHeader(r.Message, part) == 0) {
        DoManufacturerConf(line, part);
    }
}

void TCapiBasic::HandleManufacturerInd(TCapiLine& line, TCapiMessageRecord& r) {
    // Same order as for the confirmation: the base first, then the hook if the header can be read.
    TCapiDispatch::HandleManufacturerInd(line, r);
    std::span<const std::uint8_t> part;
    if (DecodeManufacturerHeader(r.Message, part) == 0) {
        DoManufacturerInd(line, part);
    }
}

}  // namespace korvane
