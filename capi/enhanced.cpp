/*
 * Adds the supplementary services (hold, retrieve, suspend, resume, transfer, three-party
 * conference, message waiting), DTMF and an outgoing byte queue to the basic CAPI engine. An
 * operation checks the line and the controller's services, then puts a facility request; the
 * confirmation moves the line to an intermediate state and the later indication brings the final
 * one. After a service has taken the B channel away, SelectBProtocol and its confirmation build
 * the B3 connection again. Operations on two lines leave the partner's number in line fields,
 * which the message handlers read to carry on. DTMF goes through the facility or, in band, through
 * the send queue that the timer tick empties. What a confirmation needs is stored before its
 * request is put, because the answer can arrive first.
 */
#include "capi/enhanced.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "audio/codec/alaw.h"
#include "capi/info_texts.h"
#include "capi/receive_threads.h"
#include "capi/suppl_texts.h"
#include "foundation/format.h"

namespace korvane {

namespace {

// The controller's profile: global option bits.
constexpr std::uint32_t kProfileDtmf = 0x08;
// Tested in the profile of each controller before any supplementary service request is sent to it
// at start-up.
constexpr std::uint32_t kProfileSupplServices = 0x10;

// Notifications the listen asks for: Hold/Retrieve, Call Forwarding, Call Deflection,
// MCID, CCBS and MWI, never Terminal Portability, ECT, 3PTY, CCNR or CONF.
constexpr std::uint32_t kListenNotifications = 0x1F3 & ~6u;

// The text of kLineSuspending; GetLineStateText counts up from here for the states after it.
constexpr std::uint32_t kStateTextFirst = 50030;
constexpr std::uint32_t kForwardingTextFirst = 50050;
constexpr std::uint32_t kBasicServiceNumberText = 50055;

// Entry i names bit i of the SupportedServices mask and flag i of the service entry, so the order
// is bound to the bit numbers.
const char* const kServiceTexts[kSupplServiceCount] = {"Hold / Retrieve supported",
                                                       "Terminal Portability supported",
                                                       "ECT supported",
                                                       "3PTY supported",
                                                       "Call-Forwarding supported",
                                                       "Call-Deflection supported",
                                                       "MCID supported",
                                                       "CCBS supported",
                                                       "MWI supported",
                                                       "CCNR supported",
                                                       "CONF supported"};

// SupplServices returns a reference, so an out-of-range controller needs an entry that outlives
// the call; this one has no service set.
const TSupplServiceEntry kNoServices{};

}  // namespace

// The high byte of the info selects the table: 0x36 searches kGeneral by value and 0x37 indexes
// kInvoke. So 0x3603 gives "notAvailable" and 0x3702 "mistypedArgument", while 0x3605, which has
// no entry, gives "Unknown: 0x3605".
std::string SupplServiceErrorName(std::uint16_t info) {
    // The error values of the ETSI supplementary services (general errors, then those of
    // diversion, closed user groups, advice of charge and conference), named as ETSI names
    // them.
    static constexpr std::pair<std::uint8_t, const char*> kGeneral[] = {
        {0, "notSubscribed"},
        {1, "rejectedByTheNetwork"},
        {2, "rejectedByTheUser"},
        {3, "notAvailable"},
        {4, "notImplemented"},
        {6, "invalidServedUserNr"},
        {7, "invalidCallState"},
        {8, "basicServiceNotProvided"},
        {9, "notIncomingCall"},
        {10, "supplementaryServiceInteractionNotAllowed"},
        {11, "resourceUnavailable"},
        {12, "invalidDivertedToNr"},
        {14, "specialServiceNr"},
        {15, "diversionToServedUserNr"},
        {16, "invalidOrUnregisteredCUGIndex"},
        {17, "requestedBasicServiceViolatesCUGConstraints"},
        {18, "outgoingCallsBarredWithinCUG"},
        {19, "incomingCallsBarredWithinCUG"},
        {20, "userNotMemberOfCUG"},
        {21, "inconsistencyInDesignatedFacilityAndSubscriberClass"},
        {23, "incomingCallAccepted"},
        {24, "numberOfDiversionsExceeded"},
        {26, "noChargingInfoAvailable"},
        {28, "illConferenceId"},
        {29, "illPartyId"},
        {30, "numberOfPartiesExceeded"},
        {31, "notActive"},
        {32, "notAllowed"},
        {44, "unauthorizedPrecedenceLevel"},
        {46, "notActivated"},
        {48, "requestAlreadyAccepted"},
    };
    static const char* const kInvoke[] = {"duplicateInvocation",      "unrecognizedOperation",
                                          "mistypedArgument",         "resourceLimitation",
                                          "initiatorReleasing",       "unrecognizedLinkedID",
                                          "linkedResponseUnexpected", "unexpectedChildOperation"};
    const unsigned high = info >> 8;
    const unsigned low = info & 0xFF;
    if (high == 0x36) {
        // The values have gaps, hence the search by value instead of an index; a miss falls
        // through to the text for unknown values.
        for (const auto& [value, name] : kGeneral) {
            if (value == low) {
                return name;
            }
        }
    }
    if (high == 0x37 && low < std::size(kInvoke)) {
        return kInvoke[low];
    }
    return formatText("Unknown: 0x%.4x", info);
}

TCapiEnhanced::TCapiEnhanced(TComponent* owner, Clock& clock)
    : TCapiBasic(owner, clock), mwiJournal_(std::make_unique<TClassifiedMWIJournal>()) {
    bindMWIJournal();
}

// The handler captures this object, so it has to be unbound before the object goes. It is bound
// again on each registration because Release clears it.
void TCapiEnhanced::bindMWIJournal() {
    mwiJournal_->OnChange = [this](TClassifiedMWIJournal* sender, int index) {
        MWIJournalChange(sender, index);
    };
}

// Unbound first, so that a change the journal reports while the members are being destroyed cannot
// call into this object.
TCapiEnhanced::~TCapiEnhanced() {
    mwiJournal_->OnChange = nullptr;
}

// --- the frame of the operations ----------------------------------------------------------------

bool TCapiEnhanced::isAllowed(TCapiLine& line, std::uint32_t kind, TLineStateSet defaultSet) {
    // States are bits of a 32-bit set: state 5 needs bit 0x20. The test against 31 comes first
    // because a shift by 32 or more is undefined.
    return line.State <= 31 && ((GetAllowedLineStates(kind, defaultSet) >> line.State) & 1u) != 0;
}

// An early B3 connection must either not exist or be fully up; one that is still being built or
// taken down blocks the operations that ask here.
bool TCapiEnhanced::earlyB3Clean(const TCapiLine& line) {
    return line.EarlyB3Phase() == kEarlyB3None || line.EarlyB3Phase() == kEarlyB3Connected;
}

bool TCapiEnhanced::controllerHas(const TCapiLine& line, TSupplService service) const {
    return SupplServiceFlag(InternalController(line.Controller), service);
}

// The range is checked before the zero-based index is formed. The number is used as it stands,
// whereas profileHasDtmf maps it through InternalController first.
bool TCapiEnhanced::profileHasSupplServices(std::uint32_t controller) const {
    return controller >= 1 && controller <= GetControllerCount() &&
           (ProfileData().Controllers[controller - 1].GlobalOptions & kProfileSupplServices) != 0;
}

bool TCapiEnhanced::profileHasDtmf(std::uint32_t controller) const {
    controller = InternalController(controller);
    return controller >= 1 && controller <= GetControllerCount() &&
           (ProfileData().Controllers[controller - 1].GlobalOptions & kProfileDtmf) != 0;
}

const TSupplServiceEntry& TCapiEnhanced::SupplServices(std::uint32_t controller) const {
    return controller >= 1 && controller <= kMaxControllers ? services_[controller - 1]
                                                            : kNoServices;
}

// The flags are filled by the confirmation of GetFacilityInformation, so until that has arrived
// every service reads as unsupported.
bool TCapiEnhanced::SupplServiceFlag(std::uint32_t controller, TSupplService service) const {
    return SupplServices(controller).Flags[service];
}

bool TCapiEnhanced::putSupplRequest(std::uint32_t address, const CapiHeldStruct& parameter,
                                    std::uint16_t number, const std::function<void()>& mark,
                                    const std::function<void()>& unmark) {
    const auto put = [&] {
        TCapiMessageRecord record;
        return FacilityReq(record, address, number, kFacilitySelectorSupplementary, parameter);
    };
    const auto nothing = [] {};
    // The mark sets what the handler of the confirmation will look for, and the unmark takes it
    // back if the put fails. Missing functions are replaced by one that does nothing, since
    // calling an empty std::function throws.
    if (PutMarked(mark ? mark : nothing, put, unmark ? unmark : nothing)) {
        return true;
    }
    SetErrorCode(kCapiStatusRequestFailed);
    return false;
}

// Suspend, Hold and the DTMF requests take their address from here. Retrieve uses the PLCI
// instead, and Resume the controller.
std::uint32_t TCapiEnhanced::GetFacilityAddress(std::uint32_t, TCapiLine& line) {
    return line.NCCI;
}

// Leaves the default set of the operation unchanged; isAllowed asks here for each operation, so a
// different answer widens or narrows the states in which it may start.
TLineStateSet TCapiEnhanced::GetAllowedLineStates(std::uint32_t, TLineStateSet defaultSet) {
    return defaultSet;
}

void TCapiEnhanced::finishRequest(TCapiLine& line, std::uint32_t kind, bool failed) {
    DoFunctionFinished(line, kind, 0, failed);
}

// Partner numbers are 0 when there is no partner, so the message handlers can pass them on without
// a test of their own.
void TCapiEnhanced::hangUpIfValid(std::uint32_t line) {
    if (IsValidLine(line)) {
        HangUp(line, 0);
    }
}

void TCapiEnhanced::setStateIfValid(std::uint32_t line, std::uint8_t state) {
    if (IsValidLine(line)) {
        SetLineState(line, state);
    }
}

// --- single-line operations ---------------------------------------------------------------------

bool TCapiEnhanced::Suspend(std::uint32_t n, const std::string& callIdentity) {
    // Success here means that the request went out, not that the call is suspended: the
    // confirmation sets kLineSuspending and the indication kLineSuspended. The first failing check
    // decides the error code, and in query mode the checks are all that runs.
    TCapiLine* line = BeginOperation(n, "Enhanced.Suspend");
    if (line == nullptr) {
        return false;
    }
    if (line->Controller == 0) {
        SetErrorCode(kCapiStatusNoController);
    } else if (!controllerHas(*line, ssTerminalPortability)) {
        SetErrorCode(kCapiStatusSupplNotSupported);
    } else if (!isAllowed(*line, fnSuspend, LineStates({kLineConnected})) ||
               (line->State == kLineConnected && !earlyB3Clean(*line))) {
        SetErrorCode(kCapiStatusInvalidState);
    } else if (!QueryMode) {
        putSupplRequest(CallAddress(*line, GetFacilityAddress(fnSuspend, *line)),
                        BuildSupplSuspendResume(kSupplSuspend, callIdentity));
    }
    return ErrorCode() == 0;
}

// No call exists yet, so the request goes to controller 1, and it is controller 1's portability
// flag that is tested. The idle line is claimed before the put, and the confirmation finds it
// again by the message number.
bool TCapiEnhanced::Resume(std::uint32_t n, const std::string& callIdentity) {
    TCapiLine* line = BeginOperation(n, "Enhanced.Resume");
    if (line == nullptr) {
        return false;
    }
    if (!isAllowed(*line, fnResume, LineStates({kLineIdle}))) {
        SetErrorCode(kCapiStatusInvalidState);
    } else if (!SupplServiceFlag(1, ssTerminalPortability)) {
        SetErrorCode(kCapiStatusSupplNotSupported);
    } else if (!QueryMode) {
        // A refusing FACILITY_CONF would pass over a line not yet waiting for it, and leave
        // the line busy for good.
        const std::uint16_t number = AddPendingRequest(fnResume, n, kFacilityTimeoutMs);
        if (number == 0) {
            SetErrorCode(kCapiStatusRequestFailed);
            return false;
        }
        putSupplRequest(
            CallAddress(*line, 1), BuildSupplSuspendResume(kSupplResume, callIdentity), number,
            [&] {
                // takeResumingLine later compares this controller with the one in the indication,
                // so it must be set by the time the request goes out.
                line->Controller = 1;
                line->Outgoing = 1;
                SetLineState(n, kLineResumeRequested);
            },
            [&] {
                // No resume is under way: the line is free again.
                RemovePendingRequest(number);
                line->Controller = 0;
                line->Outgoing = 0;
                SetLineState(n, kLineIdle);
            });
    }
    return ErrorCode() == 0;
}

bool TCapiEnhanced::Hold(std::uint32_t n) {
    TCapiLine* line = BeginOperation(n, "Enhanced.Hold");
    if (line == nullptr) {
        return false;
    }
    // The early B3 test applies to the connected state; any further state that
    // GetAllowedLineStates admits passes without it.
    if (!isAllowed(*line, fnHold, LineStates({kLineConnected})) ||
        (line->State == kLineConnected && !earlyB3Clean(*line))) {
        SetErrorCode(kCapiStatusInvalidState);
    } else if (line->Controller == 0) {
        SetErrorCode(kCapiStatusNoController);
    } else if (!controllerHas(*line, ssHoldRetrieve)) {
        SetErrorCode(kCapiStatusSupplNotSupported);
    } else if (!QueryMode) {
        Trace("Hold");
        // The line stays in its state until the confirmation sets kLineHolding; the indication
        // then sets kLineHeld and starts what Makeln or AutoHoldAndAnswerCall left to do.
        putSupplRequest(CallAddress(*line, GetFacilityAddress(fnHold, *line)),
                        BuildSupplRequest(kSupplHold));
    }
    return ErrorCode() == 0;
}

bool TCapiEnhanced::Retrieve(std::uint32_t n) {
    TCapiLine* line = BeginOperation(n, "Enhanced.Retrieve");
    if (line == nullptr) {
        return false;
    }
    if (!isAllowed(*line, fnRetrieve, LineStates({kLineHeld}))) {
        SetErrorCode(kCapiStatusInvalidSupplState);
    } else if (line->Controller == 0) {
        SetErrorCode(kCapiStatusNoController);
    } else if (!controllerHas(*line, ssHoldRetrieve)) {
        SetErrorCode(kCapiStatusSupplNotSupported);
    } else if (!QueryMode) {
        Trace("Retrieve");
        // Addressed by the PLCI, because the B3 connection is built again only after the
        // indication reports success.
        putSupplRequest(CallAddress(*line, line->PLCI), BuildSupplRequest(kSupplRetrieve));
    }
    return ErrorCode() == 0;
}

// --- two-line operations ------------------------------------------------------------------------

void TCapiEnhanced::takeRoles(std::uint32_t kind, std::uint32_t first, std::uint32_t second,
                              std::uint32_t& active, std::uint32_t& held) {
    TCapiLine& line = GetLine(first);
    if (isAllowed(line, kind, LineStates({kLineConnected})) && earlyB3Clean(line)) {
        active = first;
        held = second;
    } else {
        active = second;
        held = first;
    }
}

// Common start of the operations on two lines. It returns the active line and sets held to the
// other one, or returns null with the error code set. After a null result held may or may not have
// been assigned, so callers must not use it.
TCapiLine* TCapiEnhanced::beginPairOperation(std::uint32_t n, std::uint32_t other,
                                             std::uint32_t kind, const char* context,
                                             bool heldMustBeHeld, TSupplService service,
                                             TCapiLine*& held) {
    SetContext(n, context);
    if (!IsValidLine(n) || !IsValidLine(other)) {
        SetErrorCode(kCapiStatusInvalidLine);
        return nullptr;
    }
    SetErrorCode(0);
    std::uint32_t activeNumber = 0;
    std::uint32_t heldNumber = 0;
    takeRoles(kind, n, other, activeNumber, heldNumber);
    TCapiLine& active = GetLine(activeNumber);
    held = &GetLine(heldNumber);
    // The second line must be held for a conference, a transfer or a swap; for an automatic answer
    // it must be an incoming call instead. The early B3 state is tested again here because
    // takeRoles does not check a second line that it makes active.
    if (!isAllowed(active, kind, LineStates({kLineConnected})) ||
        (heldMustBeHeld && held->State != kLineHeld) ||
        (!heldMustBeHeld && !held->IsIncomingCall()) || !earlyB3Clean(active)) {
        SetErrorCode(kCapiStatusInvalidState);
        return nullptr;
    }
    if (!controllerHas(active, service)) {
        SetErrorCode(kCapiStatusSupplNotSupported);
        return nullptr;
    }
    return &active;
}

bool TCapiEnhanced::Begin3PTY(std::uint32_t n, std::uint32_t other) {
    TCapiLine* held = nullptr;
    TCapiLine* active =
        beginPairOperation(n, other, fnBegin3PTY, "Enhanced.Begin3PTY", true, ss3PTY, held);
    // One return serves both cases: a null line comes with an error code and gives false, a query
    // that passed the checks gives true.
    if (active == nullptr || QueryMode) {
        return ErrorCode() == 0;
    }
    Trace("Begin3PTY");
    // The FACILITY_CONF and FACILITY_IND find the members through the pair.
    const auto markPair = [&](std::uint32_t activeNumber, std::uint32_t heldNumber) {
        for (TCapiLine* line : {active, held}) {
            line->ConferenceActive = activeNumber;
            line->ConferenceHeld = heldNumber;
        }
    };
    // The request travels on the active call and names the held one by its PLCI. Both lines carry
    // the same pair, so a message for either line reaches both members, and a failed put clears
    // the pair on both.
    putSupplRequest(
        active->NCCI, BuildSupplPlci(kSuppl3PTYBegin, held->PLCI), 0,
        [&] { markPair(active->LineNumber, held->LineNumber); }, [&] { markPair(0, 0); });
    return ErrorCode() == 0;
}

bool TCapiEnhanced::End3PTY(std::uint32_t n) {
    TCapiLine* line = BeginOperation(n, "Enhanced.End3PTY");
    if (line == nullptr) {
        return false;
    }
    // Either member may be named, since both hold the pair. A line outside a conference has zeros
    // here and is refused as an invalid line.
    const std::uint32_t activeNumber = line->ConferenceActive;
    const std::uint32_t heldNumber = line->ConferenceHeld;
    if (!IsValidLine(activeNumber) || !IsValidLine(heldNumber)) {
        SetErrorCode(kCapiStatusInvalidLine);
        return false;
    }
    TCapiLine& active = GetLine(activeNumber);
    TCapiLine& held = GetLine(heldNumber);
    if (active.State != kLineInConference || held.State != kLineInConference) {
        SetErrorCode(kCapiStatusInvalidState);
    } else if (!controllerHas(active, ss3PTY)) {
        SetErrorCode(kCapiStatusSupplNotSupported);
    } else if (!QueryMode) {
        Trace("End3PTY");
        putSupplRequest(active.NCCI, BuildSupplPlci(kSuppl3PTYEnd, held.PLCI));
    }
    return ErrorCode() == 0;
}

// A transfer takes two steps when the active call is connected: its B3 connection is ended first,
// and HandleDisconnectB3Ind sends the transfer request once that is done. True therefore means
// that the first step went out.
bool TCapiEnhanced::ExplicitCallTransfer(std::uint32_t n, std::uint32_t other) {
    TCapiLine* held = nullptr;
    TCapiLine* active = beginPairOperation(n, other, fnExplicitCallTransfer,
                                           "Enhanced.ExplicitCallTransfer", true, ssECT, held);
    if (active == nullptr || QueryMode) {
        return ErrorCode() == 0;
    }
    Trace("Explicit Call Transfer");
    // Set before the disconnect request, because the handler of its indication reads both fields
    // to tell a transfer from an ordinary end of the B3 connection.
    active->TransferPartner = held->LineNumber;
    active->TransferPending = true;
    if (active->State == kLineConnected) {
        TCapiMessageRecord record;
        if (!IsInfoOk(DisconnectB3Req(record, CallAddress(*active, active->NCCI),
                                      NextMessageNumber(), {}))) {
            // Without this reset, a later B3 disconnect of the line would start a transfer that
            // nobody is waiting for.
            active->TransferPending = false;
            active->TransferPartner = 0;
            SetErrorCode(kCapiStatusRequestFailed);
        }
    } else {
        // In any other state that is allowed there is no connected B3 to end first, so the request
        // goes out at once.
        sendTransfer(*active);
    }
    return ErrorCode() == 0;
}

void TCapiEnhanced::sendTransfer(TCapiLine& line) {
    // Cleared before the put, so that a further B3 disconnect does not send the transfer twice. If
    // the partner's number is no longer valid, the request carries PLCI 0.
    line.TransferPending = false;
    const std::uint32_t partnerPlci =
        IsValidLine(line.TransferPartner) ? GetLine(line.TransferPartner).PLCI : 0;
    putSupplRequest(line.PLCI, BuildSupplPlci(kSupplECT, partnerPlci));
}

// The two references point to fields of the active line that the hold indication reads. They are
// set before the hold is requested and cleared again if the request fails, so that a later plain
// hold does not trigger the follow-up.
bool TCapiEnhanced::holdFor(TCapiLine& active, std::uint32_t& target, std::uint32_t& source,
                            std::uint32_t partner) {
    target = partner;
    source = active.LineNumber;
    if (!Hold(active.LineNumber)) {
        target = 0;
        source = 0;
        return false;
    }
    return true;
}

bool TCapiEnhanced::Makeln(std::uint32_t n, std::uint32_t other) {
    TCapiLine* held = nullptr;
    TCapiLine* active =
        beginPairOperation(n, other, fnMakeln, "Enhanced.Makeln", true, ssHoldRetrieve, held);
    if (active == nullptr || QueryMode) {
        return ErrorCode() == 0;
    }
    Trace("Makeln");
    return holdFor(*active, active->ToggleTarget, active->ToggleSource, held->LineNumber);
}

// Works like Makeln, but the second line is an incoming call, which the hold indication answers
// instead of retrieving.
bool TCapiEnhanced::AutoHoldAndAnswerCall(std::uint32_t n, std::uint32_t other) {
    TCapiLine* waiting = nullptr;
    TCapiLine* active =
        beginPairOperation(n, other, fnAutoHoldAndAnswer, "Enhanced.AutoHoldAndAnswerCall", false,
                           ssHoldRetrieve, waiting);
    if (active == nullptr || QueryMode) {
        return ErrorCode() == 0;
    }
    Trace("AutoHoldAndAnswerCall");
    return holdFor(*active, active->AutoAnswerTarget, active->AutoAnswerSource,
                   waiting->LineNumber);
}

// --- B channel after a service ------------------------------------------------------------------

bool TCapiEnhanced::SelectBProtocol(TCapiLine& line) {
    // The number identifies the request twice: as a pending request with a time-out and as the
    // marker that makes the confirmation connect B3. RequestTimeout frees the marker if no
    // confirmation comes.
    const std::uint16_t number = AddPendingRequest(fnNone, line.LineNumber, kFacilityTimeoutMs);
    if (number == 0) {
        return false;
    }
    // The protocols and their configurations come from the line, so the B channel returns with the
    // settings the line already had.
    CapiBProtocol protocol;
    protocol.B1protocol = line.B1Protocol;
    protocol.B2protocol = line.B2Protocol;
    protocol.B3protocol = line.B3Protocol;
    protocol.B1configuration = line.GetStructParam(kB1Configuration);
    protocol.B2configuration = line.GetStructParam(kB2Configuration);
    protocol.B3configuration = line.GetStructParam(kB3Configuration);
    // The SELECT_B_PROTOCOL_CONF connects B3 by the marker, and may come first.
    return PutMarked([&] { selectMarkers_[number] = true; },
                     [&] {
                         TCapiMessageRecord record;
                         return SelectBProtocolReq(record, CallAddress(line, line.PLCI), number,
                                                   protocol);
                     },
                     [&] {
                         // Nothing was sent, so both records made for the number are removed.
                         selectMarkers_.erase(number);
                         RemovePendingRequest(number);
                     });
}

void TCapiEnhanced::ConnectB3(std::uint32_t plci) {
    TCapiMessageRecord record;
    ConnectB3Req(record, plci, NextMessageNumber(), {});
}

void TCapiEnhanced::HandleSelectBProtocolConf(TCapiLine& line, TCapiMessageRecord& r) {
    // The marker tells requests made by SelectBProtocol from others: without one, the confirmation
    // does not connect B3. It is erased as soon as it is found, so a number used again later does
    // not meet an old marker.
    RemovePendingRequest(r.Messagenumber);
    const auto marker = selectMarkers_.find(r.Messagenumber);
    const bool connect = marker != selectMarkers_.end();
    if (connect) {
        selectMarkers_.erase(marker);
    }
    if (!IsInfoOk(r.Info)) {
        Trace("SELECT_B_PROTOCOL failed, continue anyway");
    }
    if (connect) {
        // The address of this confirmation is the PLCI on which the B3 connection is requested.
        ConnectB3(r.Address);
    }
    TCapiBasic::HandleSelectBProtocolConf(line, r);
}

void TCapiEnhanced::HandleDisconnectB3Ind(TCapiLine& line, TCapiMessageRecord& r) {
    // Noted before the base class runs, because the B3 initiative has to be changed beforehand
    // while the transfer itself can be sent only after the base class has dealt with the
    // disconnect.
    const bool transfer = line.TransferPending;
    if (line.State == kLineSuspended || transfer) {
        line.SetB3Initiative(false);  // the call itself stays up
    }
    TCapiBasic::HandleDisconnectB3Ind(line, r);
    if (line.State == kLineHeld && line.HangUpFlag()) {
        // Hung up while the hold was on its way: the held call goes now.
        HangUp(line.LineNumber, 0);
    }
    // Both tests are needed: the flag must have been set on entry and must still be set, since the
    // base handler may have changed the line in between.
    if (transfer && line.TransferPending) {
        sendTransfer(line);
    }
}

// --- facility messages --------------------------------------------------------------------------

void TCapiEnhanced::HandleFacilityInd(TCapiLine& line, TCapiMessageRecord& r) {
    // The base class handles the message first; the selector then decides between received DTMF
    // digits and a supplementary service. Empty digit strings are not reported.
    TCapiBasic::HandleFacilityInd(line, r);
    if (r.FacilitySelector == kFacilitySelectorDtmf) {
        const std::string digits = CapiStructText(r.FacilityIndicationParameter);
        if (!digits.empty()) {
            DoDTMFReceived(line.LineNumber, digits);
        }
    } else if (r.FacilitySelector == kFacilitySelectorSupplementary) {
        TCapiSupplServiceRecord service;
        ParseFacilityIndication(r.FacilityIndicationParameter, service);
        HandleSupplServiceInd(line, service, r);
    }
}

void TCapiEnhanced::HandleFacilityConf(TCapiLine& line, TCapiMessageRecord& r) {
    TCapiBasic::HandleFacilityConf(line, r);
    // Values up to 0xFF count as accepted: 0x0001 goes on to the parsing, 0x3001 stops here.
    if (r.Info > 0xFF) {
        return;  // a DTMF request record waits for its time-out
    }
    if (r.FacilitySelector == kFacilitySelectorDtmf) {
        handleDtmfConf(line, r);
    } else if (r.FacilitySelector == kFacilitySelectorSupplementary) {
        TCapiFacilityConfRecord conf;
        ParseFacilityConfirmation(r.FacilityConfirmationParameter, conf);
        HandleSupplServiceConf(line, conf, r);
    }
}

std::uint32_t TCapiEnhanced::takeResumingLine(std::uint32_t controller) {
    for (auto it = resumeOrder_.begin(); it != resumeOrder_.end(); ++it) {
        const std::uint32_t n = *it;
        if (IsValidLine(n) && GetLineState(n) == kLineResuming &&
            InternalController(GetLine(n).Controller) == controller) {
            resumeOrder_.erase(it);
            return n;
        }
    }
    return 0;
}

void TCapiEnhanced::HandleSupplServiceConf(TCapiLine& line, const TCapiFacilityConfRecord& conf,
                                           TCapiMessageRecord& r) {
    // A confirmation says whether the request was accepted; the outcome of the service follows in
    // an indication. Hence the states set here are the intermediate ones, such as kLineHolding or
    // kLineRetrieving.
    const bool ok = conf.Info == 0;
    const std::uint32_t n = line.LineNumber;
    // The low byte of the address carries the controller: 0x0201 belongs to controller 1.
    const std::uint32_t controller = InternalController(r.Address & 0xFF);
    switch (conf.Function) {
        case kSupplGetSupportedServices:
            if (controller >= 1 && controller <= kMaxControllers) {
                TSupplServiceEntry& entry = services_[controller - 1];
                // A refused query carries no mask: nothing is supported.
                entry.SupportedServices = ok ? conf.SupportedServices : 0;
                // Spreads the mask over the flags that SupplServiceFlag reads: 0x11 sets flags 0
                // and 4, hold/retrieve and call forwarding.
                for (int bit = 0; bit < kSupplServiceCount; ++bit) {
                    entry.Flags[static_cast<std::size_t>(bit)] =
                        ((entry.SupportedServices >> bit) & 1u) != 0;
                }
                TraceSupportedServices(controller);
            }
            break;
        case kSupplListen:
            if (controller >= 1 && controller <= kMaxControllers) {
                // The mask is the one ListenSupplementaryServices noted when it built the request;
                // a refusal leaves no notifications active.
                services_[controller - 1].ListenMask = ok ? listenMaskSent_[controller - 1] : 0;
            }
            break;
        case kSupplHold:
            // A refused hold ends the call, as do a refused retrieve, suspend or transfer. The
            // cast to void gives both branches of the conditional the same type.
            ok ? SetLineState(n, kLineHolding) : (void)HangUp(n, 0);
            break;
        case kSupplRetrieve:
            ok ? SetLineState(n, kLineRetrieving) : (void)HangUp(n, 0);
            break;
        case kSupplSuspend:
            ok ? SetLineState(n, kLineSuspending) : (void)HangUp(n, 0);
            break;
        case kSupplResume: {
            // The confirmation belongs to the line whose request carried its number.
            const std::uint32_t resuming = FindPendingRequest(r.Messagenumber);
            RemovePendingRequest(r.Messagenumber);
            // A confirmation whose line is no longer waiting changes no state; it goes on to the
            // general error report below.
            if (IsValidLine(resuming) && GetLineState(resuming) == kLineResumeRequested) {
                if (ok) {
                    // Queued before the state changes, so that the line is in the list by the time
                    // it counts as resuming.
                    resumeOrder_.push_back(resuming);
                    SetLineState(resuming, kLineResuming);
                } else {
                    // The message came to the controller's line: the error is the asking
                    // line's, told before its state clears the call.
                    DoSupplServiceConfError(GetLine(resuming), conf.Function, conf.Info);
                    SetLineState(resuming, kLineDisconnected);
                }
                // Leaves before the general error report, which would name the line that received
                // the message instead of the one that asked.
                return;
            }
            break;
        }
        case kSupplECT:
            ok ? SetLineState(n, kLineTransferring) : (void)HangUp(n, 0);
            break;
        case kSuppl3PTYBegin:
        case kSuppl3PTYEnd: {
            // The pair is copied before the loop, so that what the state changes and hang-ups do
            // to the line cannot alter which members are visited.
            const std::uint32_t active = line.ConferenceActive;
            const std::uint32_t held = line.ConferenceHeld;
            const std::uint8_t state =
                conf.Function == kSuppl3PTYBegin ? kLineConferenceSetup : kLineConferenceEnding;
            for (std::uint32_t member : {active, held}) {
                ok ? setStateIfValid(member, state) : hangUpIfValid(member);
            }
            break;
        }
        default:
            break;
    }
    if (conf.Function < 0x7FFF && conf.Info != 0) {
        DoSupplServiceConfError(line, conf.Function, conf.Info);
    }
}

void TCapiEnhanced::endConference(TCapiLine& line) {
    const std::uint32_t members[] = {line.ConferenceActive, line.ConferenceHeld};
    for (std::uint32_t member : members) {
        if (IsValidLine(member)) {
            TCapiLine& m = GetLine(member);
            m.ConferenceActive = 0;
            m.ConferenceHeld = 0;
        }
    }
    // Cleared separately for the case that this line is not a valid member of its own pair.
    line.ConferenceActive = 0;
    line.ConferenceHeld = 0;
}

// Applies the final outcome of a service. In most branches finishRequest reports the end of the
// operation before the line changes its state, and a failed service brings the call back to where
// it can go on or hangs it up.
void TCapiEnhanced::HandleSupplServiceInd(TCapiLine& line, const TCapiSupplServiceRecord& s,
                                          TCapiMessageRecord& r) {
    const bool ok = s.Info == 0;
    const std::uint32_t n = line.LineNumber;
    switch (s.Function) {
        case kSupplHold: {
            // The follow-up numbers are taken and cleared before anything else runs, so a
            // follow-up starts once at most. A failed hold drops them as well.
            const std::uint32_t toggle = line.ToggleTarget;
            const std::uint32_t waiting = line.AutoAnswerTarget;
            line.ToggleTarget = line.ToggleSource = 0;
            line.AutoAnswerTarget = line.AutoAnswerSource = 0;
            finishRequest(line, fnHold, !ok);
            if (ok) {
                SetLineState(n, kLineHeld);
                // Second half of Makeln and AutoHoldAndAnswerCall: the other call is taken up only
                // after this one has reached kLineHeld.
                if (IsValidLine(toggle)) {
                    Retrieve(toggle);
                }
                if (IsValidLine(waiting)) {
                    AnswerCall(waiting, 0, 0);
                }
            } else {
                // The call itself is still up, so the line falls back to its D-channel state and
                // the B channel is built again through SelectBProtocol.
                SetLineState(n, kLineDConnected);
                SelectBProtocol(line);
            }
            break;
        }
        case kSupplRetrieve:
            finishRequest(line, fnRetrieve, !ok);
            if (ok) {
                // Both states are set in turn: the first announces the retrieved call, the second
                // is the one from which the B3 connection is built up again.
                SetLineState(n, kLineRetrieved);
                SetLineState(n, kLineDConnected);
                SelectBProtocol(line);
            } else {
                // The reason is stored before the hang-up, so that it is already in the line when
                // the disconnection is handled.
                line.SetReason(kReasonDisconnect, s.Info);
                HangUp(n, 0);
            }
            break;
        case kSupplSuspend:
            finishRequest(line, fnSuspend, !ok);
            if (ok) {
                SetLineState(n, kLineSuspended);
            } else {
                SetLineState(n, kLineDConnected);
                SelectBProtocol(line);
            }
            break;
        case kSupplResume: {
            // Without a matching line the message is treated like any other, and an error is
            // reported for the line it came to.
            const std::uint32_t resuming = takeResumingLine(InternalController(r.Address & 0xFF));
            if (!IsValidLine(resuming)) {
                break;
            }
            TCapiLine& target = GetLine(resuming);
            // The low 16 bits of the address are the PLCI: 0x00010201 gives 0x0201. It must be
            // stored before SelectBProtocol, which addresses the call by it.
            target.PLCI = r.Address & 0xFFFF;
            finishRequest(target, fnResume, !ok);
            if (ok) {
                SetLineState(resuming, kLineResumed);
                SelectBProtocol(target);
            } else {
                // The result came to the controller's line (no call has the PLCI yet): the
                // error is the asking line's, told before its state clears the call.
                target.PLCI = 0;
                DoSupplServiceIndError(target, s.Function, s.Info);
                SetLineState(resuming, kLineDisconnected);
            }
            return;
        }
        case kSupplECT:
            // A completed transfer ends both calls for this side, so both lines get the same
            // state. After a failure the partner is held again and this line rebuilds the B
            // channel that was given up for the transfer.
            if (ok) {
                SetLineState(n, kLineTransferred);
                setStateIfValid(line.TransferPartner, kLineTransferred);
            } else {
                setStateIfValid(line.TransferPartner, kLineHeld);
                SetLineState(n, kLineDConnected);
                SelectBProtocol(line);
            }
            break;
        case kSuppl3PTYBegin:
            // On success the pair stays in both lines, because End3PTY and its messages need it;
            // on failure it is cleared after the states have been set through it.
            if (ok) {
                setStateIfValid(line.ConferenceActive, kLineInConference);
                setStateIfValid(line.ConferenceHeld, kLineInConference);
            } else {
                setStateIfValid(line.ConferenceActive, kLineConnected);
                setStateIfValid(line.ConferenceHeld, kLineHeld);
                endConference(line);
            }
            break;
        case kSuppl3PTYEnd:
            // After a conference the members return to the roles they had before it: one
            // connected, the other held.
            if (ok) {
                setStateIfValid(line.ConferenceActive, kLineConnected);
                setStateIfValid(line.ConferenceHeld, kLineHeld);
            } else {
                line.SetReason(kReasonDisconnect, s.Info);
                // Copied before the first hang-up, which could change the pair and so lose the
                // second member.
                const std::uint32_t active = line.ConferenceActive;
                const std::uint32_t held = line.ConferenceHeld;
                hangUpIfValid(active);
                hangUpIfValid(held);
            }
            endConference(line);
            break;
        case kSupplMWIIndication:
            // The journal keeps the indication; a change that it reports comes back through
            // MWIJournalChange to DoMWIJournalChanged.
            AddMWIIndication(line, s.MWI);
            break;
        default:
            break;
    }
    if (s.Function < 0x7FFF && s.Info != 0) {
        DoSupplServiceIndError(line, s.Function, s.Info);
    }
}

void TCapiEnhanced::DoSupplServiceIndError(TCapiLine&, std::uint16_t function, std::uint16_t info) {
    Trace("Error in Facility IND (" + GetSupplFunctionName(function) +
          "): " + SupplServiceErrorText(info));
}

void TCapiEnhanced::DoSupplServiceConfError(TCapiLine&, std::uint16_t function,
                                            std::uint16_t info) {
    Trace("Error in Facility CONF (" + GetSupplFunctionName(function) +
          "): " + GetSupplInfoText(function, info));
}

// --- start-up ---------------------------------------------------------------------------------

bool TCapiEnhanced::Register(std::uint32_t maxLogicalConnection, std::uint32_t maxBDataBlocks,
                             std::uint32_t maxBDataLen) {
    // The base registration comes first, and its result guards the rest: after a failure neither
    // the sinks nor the service requests are touched.
    const bool result = TCapiBasic::Register(maxLogicalConnection, maxBDataBlocks, maxBDataLen);
    // A release unbinds the journal's change event (its clearing reports nothing); a new
    // registration reports changes again.
    bindMWIJournal();
    for (std::uint32_t n = 1; result && n <= LineCount(); ++n) {
        TCapiLine& line = GetLine(n);
        // Removed before it is added, so that registering again does not leave the sink attached
        // twice, which would forward each block twice.
        line.RemoveBChannelSink(forwardSink_);
        line.AddBChannelSink(forwardSink_);
    }
    if (result && SupplServicesAtStart) {
        // The order matters: the first call learns the supported services, and the second masks
        // its listen request with them.
        GetFacilityInformation();
        ListenSupplementaryServices();
    }
    return result;
}

bool TCapiEnhanced::Release() {
    // Unbound before the base class releases, so that clearing the journal below is not reported
    // as a change.
    mwiJournal_->OnChange = nullptr;
    const bool result = TCapiBasic::Release();
    mwiJournal_->Clear();
    // The message numbers and line numbers kept here belong to the ended registration; left in
    // place, they could match the numbers of a new one.
    dtmfRequests_.clear();
    resumeOrder_.clear();
    selectMarkers_.clear();
    return result;
}

void TCapiEnhanced::GetFacilityInformation() {
    if (!Registered()) {
        return;
    }
    for (std::uint32_t c = 1; c <= GetControllerCount(); ++c) {
        if (!profileHasSupplServices(c)) {
            continue;
        }
        // The old entry is cleared first, so a controller that does not answer shows no services
        // instead of outdated ones.
        services_[c - 1] = {};
        Trace("GetFacilityInformation for controller #" + std::to_string(c));
        const CapiHeldStruct parameter = BuildSupplRequest(kSupplGetSupportedServices);
        TCapiMessageRecord record;
        // In this mode FacilityReq fills the record without sending it; PutRequestAndWait then
        // sends it. The mode must be switched off again straight away, or later requests would not
        // go out either.
        SetBuildOnly(true);
        FacilityReq(record, c, 0, kFacilitySelectorSupplementary, parameter);
        SetBuildOnly(false);
        PutRequestAndWait(record);
    }
}

void TCapiEnhanced::ListenSupplementaryServices() {
    if (!Registered()) {
        return;
    }
    for (std::uint32_t c = 1; c <= GetControllerCount(); ++c) {
        if (!profileHasSupplServices(c)) {
            continue;
        }
        // Notifications are asked for only where the controller supports the service: the wanted
        // mask is 0x1F1, so a controller reporting 0x13 is asked for 0x11.
        const std::uint32_t mask = kListenNotifications & services_[c - 1].SupportedServices;
        // Stored before the request goes out, because HandleSupplServiceConf copies it into the
        // entry when the confirmation arrives.
        listenMaskSent_[c - 1] = mask;
        const CapiHeldStruct parameter = BuildSupplListen(mask);
        TCapiMessageRecord record;
        SetBuildOnly(true);
        FacilityReq(record, c, 0, kFacilitySelectorSupplementary, parameter);
        SetBuildOnly(false);
        PutRequestAndWait(record);
    }
}

void TCapiEnhanced::TraceSupportedServices(std::uint32_t controller) {
    Trace("SUPPLEMENTARY SERVICES");
    Trace("======================");
    Trace(formatText("Controller: %d", controller));
    if (controller >= 1 && controller <= GetControllerCount()) {
        const TSupplServiceEntry& entry = SupplServices(controller);
        for (int bit = 0; bit < kSupplServiceCount; ++bit) {
            Trace(std::string("  ") + kServiceTexts[bit] +
                  (entry.Flags[static_cast<std::size_t>(bit)] ? ": yes" : ": no"));
        }
        std::string bits;
        // Bits 0 to 10 have names and were listed above; bits 11 to 31 are printed as reserved.
        BitListText(entry.SupportedServices, 11, bits, 31);
        Trace("  reserved bits:" + bits);
    } else {
        Trace("  invalid controller");
    }
    TraceEmptyLine();
}

bool TCapiEnhanced::MWISupported(std::uint32_t controller) {
    const bool query = QueryMode;
    // The caller's query mode is saved and put back on the way out, whatever the checks find. The
    // answer rests on the stored flags, and the error code tells a bad controller number from a
    // missing service.
    QueryMode = true;
    SetErrorCode(0);
    if (controller < 1 || controller > kMaxControllers) {
        SetErrorCode(kCapiStatusInvalidParameter);
    } else if (!SupplServiceFlag(controller, ssMWI)) {
        SetErrorCode(kCapiStatusSupplNotSupported);
    }
    QueryMode = query;
    return ErrorCode() == 0;
}

// --- message waiting --------------------------------------------------------------------------

void TCapiEnhanced::AddMWIIndication(TCapiLine&, const TCapiMWIIndication& indication) {
    mwiJournal_->Add(indication);
}

void TCapiEnhanced::DoMWIJournalChanged(int) {}

void TCapiEnhanced::MWIJournalChange(TClassifiedMWIJournal*, int index) {
    DoMWIJournalChanged(index);
}

// --- texts --------------------------------------------------------------------------------------

std::string TCapiEnhanced::GetLineStateText(std::uint32_t n) {
    // Texts exist here for the states from kLineSuspending to kLineConferenceEnding; the rest, and
    // an unregistered engine, are left to the base class. After kLineResumeRequested the index is
    // lowered by one, so 11 reads the same text as 10, and 12 the one after it.
    const std::uint8_t state = GetLineState(n);
    if (!Registered() || state < kLineSuspending || state > kLineConferenceEnding) {
        return TCapiBasic::GetLineStateText(n);
    }
    // States 10 and 11 share their text.
    const std::uint32_t index =
        state <= kLineResumeRequested ? state - kLineSuspending : state - kLineSuspending - 1;
    return ResText(kStateTextFirst + index);
}

std::string TCapiEnhanced::GetRequestKindName(std::uint32_t kind) {
    switch (kind) {
        case fnSendDTMF:
            return "fnSendDTMF";
        case fnListenDTMF:
            return "fnListenDTMF";
        case fnBegin3PTY:
            return "fnBegin3PTY";
        case fnExplicitCallTransfer:
            return "fnExplicitCallTransfer";
        case fnMakeln:
            return "fnMakeln";
        case fnAutoHoldAndAnswer:
            return "fnAutoHoldAndAnswerCall";
        default:
            return TCapiBasic::GetRequestKindName(kind);
    }
}

std::string TCapiEnhanced::ForwardingTypeText(std::uint32_t type) const {
    // Types 0 to 3 read the texts 50050 to 50053; a larger type shares the text of 3 instead of
    // running into unrelated texts.
    return ResText(kForwardingTextFirst + std::min<std::uint32_t>(type, 3));
}

std::string TCapiEnhanced::BasicServiceText(std::uint32_t code) const {
    // The codes form two ranges with adjoining texts: 0 to 5 read 50056 to 50061, and 32 to 42
    // read 50062 to 50072, so 35 gives 50065. Any other code is shown as a number.
    if (code <= 5) {
        return ResText(50056 + code);
    }
    if (code >= 32 && code <= 42) {
        return ResText(50062 + (code - 32));
    }
    return ResText1(kBasicServiceNumberText, std::to_string(code));
}

std::string TCapiEnhanced::SupplServiceErrorText(std::uint16_t info) const {
    // The high byte selects the kind of error: 0x3603 gives "Supplementary service failure
    // (notAvailable)". An info outside the listed kinds gives an empty text.
    switch (info >> 8) {
        case 0x33:
            return info == 0x3303 ? "Time-out: network did not respond within the required time"
                                  : "";
        case 0x34:
            return GetInfoText(info);
        case 0x36:
            return "Supplementary service failure (" + SupplServiceErrorName(info) + ")";
        case 0x37:
            return "Supplementary service request-context failure (" + SupplServiceErrorName(info) +
                   ")";
        default:
            return "";
    }
}

// --- DTMF ---------------------------------------------------------------------------------------

bool TCapiEnhanced::putDtmfRequest(TCapiLine& line, std::uint32_t kind, TDtmfRequest request,
                                   std::uint16_t tone, std::uint16_t gap) {
    // Built before the request is moved into the map, since its digits are no longer available
    // afterwards.
    const CapiHeldStruct parameter = BuildDtmfRequest(request.Kind, tone, gap, request.Digits);
    const std::uint16_t number = AddPendingRequest(kind, line.LineNumber, kFacilityTimeoutMs);
    if (number == 0) {
        SetErrorCode(kCapiStatusRequestFailed);
        return false;
    }
    // Stored before the put, because handleDtmfConf looks the request up by this number and
    // ignores a confirmation it cannot find.
    dtmfRequests_[number] = std::move(request);
    TCapiMessageRecord record;
    const std::uint16_t info =
        FacilityReq(record, CallAddress(line, GetFacilityAddress(kind, line)), number,
                    kFacilitySelectorDtmf, parameter);
    if (!IsInfoOk(info)) {
        // The record stays until its pending request times out.
        SetErrorCode(kCapiStatusRequestFailed);
        return false;
    }
    return true;
}

bool TCapiEnhanced::SendDTMF(std::uint32_t n, const std::string& digits, std::uint16_t tone,
                             std::uint16_t gap, std::uint32_t tag) {
    Trace("DTMF: " + digits);
    TCapiLine* line = BeginOperation(n, "Enhanced.SendDTMF");
    if (line == nullptr) {
        return false;
    }
    // Unlike Hold, this tests the early B3 state in every allowed state, since the digits may have
    // to travel in the B channel itself.
    if (!isAllowed(*line, fnSendDTMF, LineStates({kLineConnected})) || !earlyB3Clean(*line)) {
        SetErrorCode(kCapiStatusInvalidState);
    } else if (line->Controller == 0) {
        SetErrorCode(kCapiStatusNoController);
    } else if (digits.size() > kMaxDtmfDigits) {
        // More than one request carries: refused whole rather than cut.
        SetErrorCode(kCapiStatusInvalidParameter);
    } else if (QueryMode) {
        // Checks only, in band as through the facility.
    } else if (line->InbandDTMFSend || !profileHasDtmf(line->Controller)) {
        // In-band sending is used when the line asks for it or the controller's profile lacks
        // DTMF. The digits are then only queued; the timer tick sends them and reports each one
        // separately.
        QueueDTMFDirectSend(*line, digits, tone, gap, tag);
    } else {
        // The facility gets upper-case letters, and the later report shows the digits in that
        // form. The lambda takes an unsigned char because std::toupper is undefined for negative
        // values.
        std::string upper = digits;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        putDtmfRequest(*line, fnSendDTMF, TDtmfRequest{kDtmfSend, upper, tag}, tone, gap);
    }
    return ErrorCode() == 0;
}

bool TCapiEnhanced::ListenToDTMF(std::uint32_t n, bool start, std::uint16_t tone,
                                 std::uint16_t gap) {
    TCapiLine* line = BeginOperation(n, "Enhanced.ListenToDTMF");
    if (line == nullptr) {
        return false;
    }
    // The same choice as in SendDTMF: detection in software if the line asks for it or the profile
    // lacks DTMF, otherwise a request whose confirmation switches the listen option.
    if (!isAllowed(*line, fnListenDTMF, LineStates({kLineConnected})) || !earlyB3Clean(*line)) {
        SetErrorCode(kCapiStatusInvalidState);
    } else if (line->Controller == 0) {
        SetErrorCode(kCapiStatusNoController);
    } else if (QueryMode) {
        // Checks only, in band as through the facility.
    } else if (line->InbandDTMFListen || !profileHasDtmf(line->Controller)) {
        SoftwareDTMFListen(*line, start);
    } else {
        putDtmfRequest(*line, fnListenDTMF,
                       TDtmfRequest{start ? kDtmfStartListen : kDtmfStopListen, {}, 0}, tone, gap);
    }
    return ErrorCode() == 0;
}

void TCapiEnhanced::handleDtmfConf(TCapiLine& line, TCapiMessageRecord& r) {
    // This word is the DTMF result inside an accepted message and is separate from r.Info, which
    // the caller has already tested.
    const std::uint16_t dtmfInfo = FacilityConfWord(r.FacilityConfirmationParameter);
    const auto it = dtmfRequests_.find(r.Messagenumber);
    // An unknown number means that the request has already timed out or was not made here; the
    // line is left alone.
    if (it == dtmfRequests_.end()) {
        return;
    }
    // Taken out of the map before the entry is erased, because the handlers below still need its
    // digits and tag.
    const TDtmfRequest request = std::move(it->second);
    dtmfRequests_.erase(it);
    RemovePendingRequest(r.Messagenumber);
    const std::uint32_t n = line.LineNumber;
    switch (request.Kind) {
        case kDtmfStartListen:
            line.SetReceiveMode(0);
            // The option is switched on only if the controller accepted the listening; a refused
            // start leaves it off.
            line.SetListenOption(dtmfInfo == 0 ? 1 : 0);
            HandleDTMFStartListenConf(n, dtmfInfo, request.Tag);
            break;
        case kDtmfStopListen:
            line.SetReceiveMode(0);
            line.SetListenOption(0);
            HandleDTMFStopListenConf(n, dtmfInfo, request.Tag);
            break;
        case kDtmfSend:
            HandleDTMFSendConf(n, request.Digits, request.Tag, dtmfInfo);
            break;
    }
}

void TCapiEnhanced::RequestTimeout(std::uint32_t kind, std::uint16_t messageNumber,
                                   std::uint32_t lineNumber) {
    // A request whose confirmation never came frees what it was waiting with.
    dtmfRequests_.erase(messageNumber);
    // A message number is in one of the two maps at most as a rule, and erasing an absent key does
    // nothing, so the kind need not be checked.
    selectMarkers_.erase(messageNumber);
    TCapiBasic::RequestTimeout(kind, messageNumber, lineNumber);
}

void TCapiEnhanced::HandleDTMFSendConf(std::uint32_t line, const std::string& digits,
                                       std::uint32_t tag, std::uint16_t dtmfInfo) {
    if (dtmfInfo != 0) {
        Trace(formatText("DTMF NOT sent on line %d: %s. [Cause: 0x%.4x]", line, digits.c_str(),
                         dtmfInfo));
    } else {
        DoDTMFSent(line, digits, tag);
    }
}

void TCapiEnhanced::HandleDTMFStartListenConf(std::uint32_t line, std::uint16_t dtmfInfo,
                                              std::uint32_t) {
    Trace(dtmfInfo == 0
              ? formatText("DTMF StartListen succeeded on line %d.", line)
              : formatText("DTMF StartListen FAILED on line %d. [Cause: 0x%.4x]", line, dtmfInfo));
}

void TCapiEnhanced::HandleDTMFStopListenConf(std::uint32_t line, std::uint16_t dtmfInfo,
                                             std::uint32_t) {
    Trace(dtmfInfo == 0
              ? formatText("DTMF StopListen succeeded on line %d.", line)
              : formatText("DTMF StopListen FAILED on line %d. [Cause: 0x%.4x]", line, dtmfInfo));
}

void TCapiEnhanced::DoDTMFReceived(std::uint32_t, const std::string&) {}

void TCapiEnhanced::DoDTMFSent(std::uint32_t line, const std::string& digits, std::uint32_t) {
    Trace(formatText("DTMF successfully sent on line %d: %s", line, digits.c_str()));
}

bool TCapiEnhanced::SoftwareDTMFListen(TCapiLine&, bool) {
    return false;
}

void TCapiEnhanced::QueueDTMFDirectSend(TCapiLine& line, const std::string& digits,
                                        std::uint16_t tone, std::uint16_t gap, std::uint32_t tag) {
    // Each digit becomes an entry of its own with no bytes queued yet: "12#" gives three entries
    // with the same durations and tag. The fast timer is then requested so that the tick takes
    // them up soon.
    for (char digit : digits) {
        line.DTMFSendList.push_back(TDtmfDirectSendInfo{digit, tone, gap, tag, 0});
    }
    setTimerFast();
}

bool TCapiEnhanced::ProcessDTMFDirectSend(std::uint32_t n) {
    // Handles the first digit of the line's list. True means that the digit is finished and the
    // next may follow; false means an empty list, an invalid line or too little room, and the
    // caller stops until the next tick.
    if (!IsValidLine(n)) {
        return false;
    }
    TCapiLine& line = GetLine(n);
    if (line.DTMFSendList.empty()) {
        return false;
    }
    TDtmfDirectSendInfo& entry = line.DTMFSendList.front();
    const std::uint8_t* block = nullptr;
    int blockSize = 0;
    // A digit without a tone sounds nothing but is still reported as sent.
    const bool hasTone = tones_.GetSendTone(entry.Digit, block, blockSize) && blockSize > 0;
    // At 8 kHz, A-law needs 8 bytes for a millisecond: a tone of 100 ms with a gap of 50 ms takes
    // 800 + 400 = 1200 bytes. Without a tone both sizes are 0 and the digit completes at once.
    const std::size_t toneBytes = hasTone ? std::size_t{entry.ToneDuration} * 8 : 0;
    const std::size_t soundBytes = hasTone ? toneBytes + std::size_t{entry.GapDuration} * 8 : 0;
    // The bytes already queued by earlier calls are subtracted; the minimum keeps the unsigned
    // difference from wrapping.
    const std::size_t left = soundBytes - std::min(soundBytes, entry.QueuedBytes);
    TDataQueue& queue = line.SendQueue();
    const std::size_t capacity = static_cast<std::size_t>(std::max(0, queue.Capacity()));
    const std::size_t room =
        static_cast<std::size_t>(std::max(0, queue.Capacity() - queue.UnreadCount()));
    // With a queue of 4096 bytes, a digit of 1200 bytes waits while 500 are free, but one of 6000
    // bytes puts its next 500 in at once.
    if (room < left) {
        // A digit that fits the queue waits until it goes in whole. One longer than the whole
        // queue would wait for ever and hold up the digits behind it: it goes in piece by
        // piece as room frees.
        if (soundBytes > capacity && room > 0) {
            queueDigitSound(n, entry, block, static_cast<std::size_t>(blockSize), toneBytes, room);
        }
        return false;
    }
    if (left > 0) {
        queueDigitSound(n, entry, block, static_cast<std::size_t>(blockSize), toneBytes, left);
    }
    // A copy is needed because entry refers to the list element that is erased next. The list is
    // updated before the report, so a handler that queues more digits finds it consistent.
    const TDtmfDirectSendInfo sent = entry;
    line.DTMFSendList.erase(line.DTMFSendList.begin());
    DoDTMFSent(n, std::string(1, sent.Digit), sent.Tag);
    return true;
}

// Writes the next count bytes of a digit, tone first and then gap, and resumes from
// entry.QueuedBytes. That counter is the only record of progress, so it must grow by exactly what
// the queue took.
void TCapiEnhanced::queueDigitSound(std::uint32_t n, TDtmfDirectSendInfo& entry,
                                    const std::uint8_t* block, std::size_t blockSize,
                                    std::size_t toneBytes, std::size_t count) {
    TDataQueue& queue = GetLine(n).SendQueue();
    // One block of silence at most is allocated; a longer gap is written by going round the loop
    // again.
    const std::vector<std::uint8_t> silence(std::min(count, blockSize), kAlawSilence);
    while (count > 0) {
        // The tone repeats its block from where the last piece ended; silence follows it.
        const bool inTone = entry.QueuedBytes < toneBytes;
        // With a block of 800, a tone of 1200 and 1000 bytes queued, the offset is 200 and the
        // piece is limited to the 200 bytes left of the tone. Each piece also ends at the end of
        // the block, so the tone continues without reading past it.
        const std::size_t offset = inTone ? entry.QueuedBytes % blockSize : 0;
        const std::size_t piece =
            inTone ? std::min({count, toneBytes - entry.QueuedBytes, blockSize - offset})
                   : std::min(count, silence.size());
        // QueueSendData does not return what it accepted, so the growth of the unread count is
        // used instead.
        const int before = queue.UnreadCount();
        QueueSendData(n, inTone ? block + offset : silence.data(), piece);
        const std::size_t taken =
            static_cast<std::size_t>(std::max(0, queue.UnreadCount() - before));
        entry.QueuedBytes += taken;
        // The queue took less than offered: the rest stays for a later call, which starts again
        // from QueuedBytes.
        if (taken != piece) {
            return;
        }
        count -= piece;
    }
}

// --- the outgoing queue -------------------------------------------------------------------------

void TCapiEnhanced::setTimerFast() {
    // Without a timer thread there is nothing to speed up, and queued data waits for the next tick
    // or Write.
    if (TimerThread() != nullptr) {
        TimerThread()->SetMode(TCapiTimerThread::kModeFast);
    }
}

void TCapiEnhanced::QueueSendData(std::uint32_t n, const std::uint8_t* data, std::size_t length) {
    if (!IsValidLine(n) || data == nullptr || length == 0) {
        return;
    }
    TDataQueue& queue = GetLine(n).SendQueue();
    // Data beyond the free room is dropped without an error. A caller that needs all of it must
    // check the room first, as ProcessDTMFDirectSend does, or measure what was taken.
    const int room = std::max(0, queue.Capacity() - queue.UnreadCount());
    const int count = static_cast<int>(std::min<std::size_t>(length, room));
    int written = 0;
    if (count > 0) {
        queue.Write(data, count, written);
    }
    if (queue.UnreadCount() > 0) {
        setTimerFast();
    }
}

bool TCapiEnhanced::FlushSendQueue(std::uint32_t n) {
    if (!IsValidLine(n)) {
        return false;
    }
    TCapiLine& line = GetLine(n);
    TDataQueue& queue = line.SendQueue();
    bool sent = false;
    // Noted before sending, so that a queue that was empty from the start does not report that it
    // has run empty.
    bool wasEmpty = queue.UnreadCount() == 0;
    while (queue.UnreadCount() > 0) {
        std::size_t written = 0;
        // The base Write is named explicitly, because this class's own Write calls FlushSendQueue
        // and would recurse.
        TCapiBasic::Write(n, queue.ReadPointer(), static_cast<std::size_t>(queue.UnreadCount()),
                          written);
        if (written == 0) {
            // The base class takes nothing more for now; the rest stays in the queue in order and
            // is tried again on a later tick.
            break;
        }
        // Only the bytes accepted are removed: if 2048 of 3000 were written, the other 952 are
        // offered next.
        queue.Skip(static_cast<int>(written));
        sent = true;
    }
    if (queue.UnreadCount() == 0) {
        // Reported once, when the last queued byte has gone.
        if (!wasEmpty) {
            DoSendQueueEmpty(line);
        }
    } else {
        setTimerFast();
    }
    return sent;
}

void TCapiEnhanced::DoSendQueueEmpty(TCapiLine&) {}

void TCapiEnhanced::SyncTimerTick() {
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        // Digits are put into the queue before it is flushed, so their sound can leave in the same
        // tick. The loop goes on for as long as whole digits fit.
        while (ProcessDTMFDirectSend(n)) {
        }
        // Data that moved suggests that more will follow soon, so the timer stays fast.
        if (FlushSendQueue(n)) {
            setTimerFast();
        }
    }
    TCapiBasic::SyncTimerTick();
}

bool TCapiEnhanced::Write(std::uint32_t n, const std::uint8_t* data, std::size_t length,
                          std::size_t& written) {
    // Set first, so that the early return for a forwarding line reports success with 0 bytes
    // written.
    written = 0;
    if (IsValidLine(n) && GetLine(n).ForwardData) {
        return true;  // the line carries another line's data
    }
    // Bytes already queued get their turn before the new data, which goes directly to the base
    // class and not through the queue.
    FlushSendQueue(n);
    return TCapiBasic::Write(n, data, length, written);
}

void TCapiEnhanced::TForwardSink::BChannelReceived(TCapiLine& line,
                                                   std::span<const std::uint8_t> data) {
    // The sink is attached to every line at registration, so the flag is what decides whether a
    // received block is passed on.
    if (line.ForwardData && !data.empty()) {
        std::size_t written = 0;
        // The base Write is used because this class's Write discards data for a line that
        // forwards; two lines forwarding to each other would otherwise both stay silent. The count
        // is not used, so bytes the target cannot take are lost rather than queued.
        engine_.TCapiBasic::Write(line.ForwardTarget, data.data(), data.size(), written);
    }
}

}  // namespace korvane
