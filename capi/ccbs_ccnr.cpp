/*
 * Handles call completion to busy (CCBS) and to unanswering (CCNR) subscribers. An INFO_RETAIN
 * indication adds a journal record from which a request can be made; the request and the
 * indications that follow move its state on. A REMOTE_USER_FREE indication puts the recall on a
 * free line, and that line's entry in recalls_ then steers AnswerCall to accepting or rejecting
 * the recall. Confirmations are matched by message number: recallCalls_ leads from a CCBS_CALL to
 * its recall line, and refusedRequests_ tells a waiting request that it was turned down.
 */
#include "capi/ccbs_ccnr.h"

#include <cstdio>

#include "capi/coding/capi_number.h"
#include "capi/info_texts.h"

namespace korvane {

namespace {

// Texts longer than 511 characters are cut. The values pass through C variable arguments, so
// strings have to be given as c_str().
std::string format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

std::string calledText(const TCapiPartyNumber& n) {
    std::string text;
    GetCalledPartyText(n, text);
    return text;
}

}  // namespace

// Both callbacks capture this. The first lets the journal set the state of a line and drops
// numbers that are not valid lines; the second turns journal changes into the virtual
// DoCCBSCCNRJournalChanged.
TCapiCCBSCCNR::TCapiCCBSCCNR(TComponent* owner, Clock& clock)
    : TCapiEnhanced(owner, clock),
      journal_(std::make_unique<TCCBSCCNRJournal>([this](std::uint32_t line, std::uint8_t state) {
          if (IsValidLine(line)) {
              SetLineState(line, state);
          }
      })) {
    journal_->OnChange = [this](TCCBSCCNRJournal& sender, int index) {
        CCBSCCNRJournalChange(sender, index);
    };
}

void TCapiCCBSCCNR::CCBSCCNRJournalChange(TCCBSCCNRJournal&, int index) {
    DoCCBSCCNRJournalChanged(index);
}

void TCapiCCBSCCNR::DoCCBSCCNRJournalChanged(int) {}

// A number past the table reads as no recall, so an unchecked line number may be passed.
// AnswerCall relies on this, as it asks before BeginOperation has seen the number.
bool TCapiCCBSCCNR::RecallFlag(std::uint32_t line) const {
    return line < recalls_.size() && recalls_[line].Flag;
}

std::uint16_t TCapiCCBSCCNR::RecallReference(std::uint32_t line) const {
    return line < recalls_.size() ? recalls_[line].Reference : 0;
}

void TCapiCCBSCCNR::traceIndication(const std::string& text) {
    if (TraceIndications) {
        Trace(text);
    }
}

// --- requests ----------------------------------------------------------------------------------

bool TCapiCCBSCCNR::ActivateCCBSCCNR(std::uint32_t line, std::uint32_t callLinkageId) {
    // Callers know the retained call by its linkage id, while the request below works with the
    // journal's own Id. Only a record still in ccsRequestPossible passes, so a call whose request
    // is already under way or active is not requested twice.
    TCCBSCCNRRecord* record = journal_->FindByLinkage(callLinkageId);
    if (record == nullptr || record->State != ccsRequestPossible) {
        SetErrorCode(kCapiStatusInvalidSupplState);
        return false;
    }
    return DoCCBSCCNRRequest(line, record->Id);
}

bool TCapiCCBSCCNR::DeactivateCCBSCCNR(std::uint32_t line, std::uint32_t reference) {
    // The reference is the one stored when the network accepted the request. A record that is
    // still waiting for its result, or already being deactivated, is refused here.
    TCCBSCCNRRecord* record = journal_->FindByReference(reference);
    if (record == nullptr || record->State != ccsActive) {
        SetErrorCode(kCapiStatusInvalidSupplState);
        return false;
    }
    return DoCCBSCCNRDeactivationRequest(line, record->Id);
}

TCapiLine* TCapiCCBSCCNR::beginRequest(std::uint32_t n, const char* context) {
    TCapiLine* line = BeginOperation(n, context);
    if (line == nullptr) {
        return nullptr;
    }
    // The low seven bits are the controller number, so a Controller of 0x81 is checked as
    // controller 1, and 0 means that the line has none. The ssCCBS flag below is asked for CCNR
    // requests too.
    if ((line->Controller & 0x7F) == 0) {
        SetErrorCode(kCapiStatusNoController);
        return nullptr;
    }
    if (!SupplServiceFlag(line->Controller & 0x7F, ssCCBS)) {
        SetErrorCode(kCapiStatusSupplNotSupported);
        return nullptr;
    }
    return line;
}

bool TCapiCCBSCCNR::putAndWait(TCapiLine& line, const CapiHeldStruct& parameter) {
    TCapiMessageRecord record;
    // With build-only set, FacilityReq just fills the record, and the sending is left to
    // PutRequestAndWait. This way the message number is still at hand afterwards to look for a
    // refusal. The mode has to be off again before the wait starts.
    SetBuildOnly(true);
    FacilityReq(record, CallAddress(line, line.Controller), 0, kFacilitySelectorSupplementary,
                parameter);
    SetBuildOnly(false);
    const bool confirmed = PutRequestAndWait(record);
    // A confirmation whose service info is not 0 refuses the request: it is no request that
    // waits for its result.
    const auto refusal = refusedRequests_.find(record.Messagenumber);
    const bool refused = refusal != refusedRequests_.end();
    if (refused) {
        // Taken out once read: a number left behind would make a later request with the same
        // message number look refused.
        refusedRequests_.erase(refusal);
    }
    if (!confirmed || refused) {
        SetErrorCode(kCapiStatusConfirmationFailed);
        return false;
    }
    return true;
}

TCCBSCCNRRecord* TCapiCCBSCCNR::beginRecordRequest(std::uint32_t n, std::uint32_t recordId,
                                                   const char* context, TCapiLine*& line) {
    line = beginRequest(n, context);
    if (line == nullptr) {
        return nullptr;
    }
    // A nullptr from here has two causes: the checks failed and line is null, or line is set but
    // the journal no longer has the record. Callers need to test only the record, since a record
    // is returned only together with a line.
    TCCBSCCNRRecord* record = journal_->FindById(recordId);
    if (record == nullptr) {
        SetErrorCode(kCapiStatusInvalidSupplState);
    }
    return record;
}

bool TCapiCCBSCCNR::DoCCBSCCNRRequest(std::uint32_t n, std::uint32_t recordId) {
    TCapiLine* line = nullptr;
    TCCBSCCNRRecord* record = beginRecordRequest(n, recordId, "CCBSCCNR.DoCCBSCCNRRequest", line);
    if (record == nullptr) {
        return false;
    }
    // Query mode answers only whether the request could be made now: nothing is sent and the
    // journal stays as it is.
    if (QueryMode) {
        return true;
    }
    const bool ccnr = record->Kind == 1;
    Trace(ccnr ? "CCNR Activation Request" : "CCBS Activation Request");
    // The record's Id goes out as the handle; the result indication carries it in CcbsHandle, by
    // which HandleSupplServiceInd finds the record. The linkage id is cut to its low 16 bits.
    const bool confirmed =
        putAndWait(*line, BuildSupplCcbs(ccnr ? kSupplCCNRRequest : kSupplCCBSRequest, record->Id,
                                         static_cast<std::uint16_t>(record->CallLinkageId)));
    // What was handled while waiting may have changed the journal: find the record again.
    record = journal_->FindById(recordId);
    if (record == nullptr) {
        return confirmed;
    }
    // The result may have been handled during the wait, and then the record is already ccsActive
    // or ccsRequestFailed. Moving on to ccsRequested only from ccsRequestPossible keeps that newer
    // state from being overwritten.
    if (!confirmed) {
        journal_->SetState(*record, ccsError);
    } else if (record->State == ccsRequestPossible) {
        journal_->SetState(*record, ccsRequested);
    }
    return confirmed;
}

bool TCapiCCBSCCNR::DoCCBSCCNRDeactivationRequest(std::uint32_t n, std::uint32_t recordId) {
    TCapiLine* line = nullptr;
    TCCBSCCNRRecord* record =
        beginRecordRequest(n, recordId, "CCBSCCNR.DoCCBSCCNRDeactivationRequest", line);
    if (record == nullptr) {
        return false;
    }
    if (QueryMode) {
        return true;
    }
    Trace("CCBSCCNR Deactivation Request");
    const bool confirmed =
        putAndWait(*line, BuildSupplCcbs(kSupplCCBSDeactivate, record->Id,
                                         static_cast<std::uint16_t>(record->Reference)));
    record = journal_->FindById(recordId);
    // If a successful result was handled during the wait, the record is already
    // ccsRequestDeactivated and must not go back to ccsRequestDeactivating. An unconfirmed
    // deactivation changes nothing, unlike an unconfirmed activation, which ends in ccsError.
    if (record != nullptr && record->State == ccsActive && confirmed) {
        journal_->SetState(*record, ccsRequestDeactivating);
    }
    return confirmed;
}

// --- the recall ----------------------------------------------------------------------------------

TCapiLine* TCapiCCBSCCNR::beginRecallAnswer(std::uint32_t n, const char* context) {
    TCapiLine* line = BeginOperation(n, context);
    if (line == nullptr) {
        return nullptr;
    }
    if (line->State != kLineSetup) {
        SetErrorCode(kCapiStatusInvalidState);
        return nullptr;
    }
    // An ordinary call in setup passes the state test as well; only a line marked by placeRecall
    // has a reference to answer the recall with.
    if (!RecallFlag(n)) {
        SetErrorCode(kCapiStatusInvalidSupplState);
        return nullptr;
    }
    if (!SupplServiceFlag(line->Controller & 0x7F, ssCCBS)) {
        SetErrorCode(kCapiStatusSupplNotSupported);
        return nullptr;
    }
    return line;
}

bool TCapiCCBSCCNR::CCBS_AcceptCall(std::uint32_t n) {
    TCapiLine* line = beginRecallAnswer(n, "CCBSCCNR.CCBS_AcceptCall");
    if (line == nullptr) {
        return false;
    }
    Trace("CCBSCCNR Accept Call");
    // May be null when the journal no longer has the request. The call is still tried with the
    // reference kept for the line, and only the recall state in the journal is skipped.
    TCCBSCCNRRecord* record = journal_->FindByReference(RecallReference(n));
    CapiHeldStruct bProtocol;
    EncodeBProtocol(bProtocol, line->B1Protocol, line->B2Protocol, line->B3Protocol,
                    line->GetStructParam(kB1Configuration), line->GetStructParam(kB2Configuration),
                    line->GetStructParam(kB3Configuration), {});
    // The confirmation ends the request; one that never comes gives the number back.
    const std::uint16_t number = AddPendingRequest(fnNone, 0, kFacilityTimeoutMs);
    if (number == 0) {
        SetErrorCode(kCapiStatusRequestFailed);
        if (record != nullptr) {
            journal_->SetRecallState(*record, cccallInitFailed);
        }
        return false;
    }
    // The CCBS_CALL confirmation finds its recall line by the number, and may come first.
    const bool ok = PutMarked(
        [&] { recallCalls_[number] = n; },
        [&] {
            TCapiMessageRecord r;
            return FacilityReq(
                r, CallAddress(*line, line->Controller), number, kFacilitySelectorSupplementary,
                BuildSupplCcbsCall(RecallReference(n), static_cast<std::uint16_t>(line->CIPValue),
                                   bProtocol));
        },
        [&] {
            // Undoes both marks of a request that did not go out, as no confirmation will come for
            // it. For one that was sent, HandleSupplServiceConf or RequestTimeout drops the entry
            // in recallCalls_.
            recallCalls_.erase(number);
            RemovePendingRequest(number);
        });
    // Success means only that the request was sent. The network's verdict comes with the CCBS_CALL
    // confirmation, and a refusal there sets cccallInitFailed.
    if (record != nullptr) {
        journal_->SetRecallState(*record, ok ? cccallCallInit : cccallInitFailed);
    }
    return ok;
}

bool TCapiCCBSCCNR::CCBS_RejectCall(std::uint32_t n) {
    TCapiLine* line = beginRecallAnswer(n, "CCBSCCNR.CCBS_RejectCall");
    if (line == nullptr) {
        return false;
    }
    Trace("CCBSCCNR Reject Call");
    TCCBSCCNRRecord* record = journal_->FindByReference(RecallReference(n));
    if (record == nullptr) {
        SetErrorCode(kCapiStatusInvalidSupplState);
        return false;
    }
    // Rejecting a recall withdraws the whole request behind it, so it works only while the record
    // is ccsActive, and it waits for the confirmation as any deactivation does.
    return DeactivateCCBSCCNR(n, record->Reference);
}

bool TCapiCCBSCCNR::AnswerCall(std::uint32_t n, std::uint16_t reject, std::uint32_t tag) {
    if (!RecallFlag(n)) {
        return TCapiEnhanced::AnswerCall(n, reject, tag);
    }
    TCapiLine* line = BeginOperation(n, "CCBSCCNR.AnswerCall");
    if (line == nullptr) {
        return false;
    }
    if (!line->IsIncomingCall()) {
        SetErrorCode(kCapiStatusInvalidState);
        return false;
    }
    // Leaves before the wait slot is opened, so a query has nothing to undo.
    if (QueryMode) {
        return true;
    }
    Trace("CCBS/CCNR AnswerCall");
    // Open before the request goes out: the recall may be connected or ended first.
    OpenWaitSlot(*line, fnAnswerCall, tag);
    const bool ok = reject != 0 ? CCBS_RejectCall(n) : CCBS_AcceptCall(n);
    if (ok) {
        SetErrorCode(0);
    } else {
        CloseWaitSlot(*line, fnAnswerCall);
    }
    return ok;
}

std::uint32_t TCapiCCBSCCNR::placeRecall(const TCapiSupplServiceRecord& s, bool& accepted) {
    // The return value and accepted tell different things: 0 means that the recall found no record
    // or no free line, while accepted holds the verdict of DoCanAcceptCall. A line is returned
    // even when the hook says no.
    accepted = false;
    TCCBSCCNRRecord* record = journal_->FindByReference(s.CcbsReference);
    // In recall mode 1 the record must be ccsActive: one that is still ccsRequested gives 0 here.
    // In the other modes its state is not looked at.
    if (record == nullptr || (s.RecallMode == 1 && record->State != ccsActive)) {
        return 0;
    }
    const std::uint32_t n = FindFreeLineForCip(s.CIPValue);
    if (n == 0) {
        return 0;
    }
    TCapiLine& line = GetLine(n);
    recalls_[n] = {true, s.CcbsReference};
    record->Line = n;
    // The recall is presented as an incoming call, with the facility party as the caller, so that
    // the user can answer it. Outgoing becomes 1 once the network confirms the CCBS_CALL.
    line.Outgoing = 0;
    line.SetCIPValue(s.CIPValue);
    line.CalledNumber = s.CalledPty;
    line.CalledSubaddress = s.CalledPtySub;
    line.CallingNumber = s.FacilityPty;
    line.CallingSubaddress = s.FacilityPtySub;
    // The recall's own call brings its bearer and compatibilities; none of an earlier one.
    for (const TCapiStructParam p :
         {kBearerCapability, kLowLayerCompatibility, kHighLayerCompatibility}) {
        line.SetStructParam(p, {});
    }
    accepted = true;
    // Runs last, when the recall mark, the numbers and the CIP value are in place, so that the
    // hook can tell a recall from an ordinary call and judge it by its data.
    DoCanAcceptCall(line, accepted);
    return n;
}

bool TCapiCCBSCCNR::askRecall(const TCapiSupplServiceRecord& s) {
    // Tries the recall out on a free line just to get the hook's verdict, then takes it back.
    // placeRecall overwrites the record's line and the line's CIP value, so both are saved
    // beforehand.
    TCCBSCCNRRecord* record = journal_->FindByReference(s.CcbsReference);
    const std::uint32_t recallLine = record != nullptr ? record->Line : 0;
    // This search and the one inside placeRecall have to give the same line, because the undoing
    // below works on n. Nothing between the two takes a line. With no free line n is 0,
    // placeRecall fails too, and the answer is false.
    const std::uint32_t n = FindFreeLineForCip(s.CIPValue);
    const std::uint32_t cip = n != 0 ? GetLine(n).CIPValue : 0;
    bool accepted = false;
    const bool placed = placeRecall(s, accepted) != 0;
    if (!placed) {
        return false;
    }
    // Only a remote-user-free puts the recall on a line: the line asked about goes back to
    // the idle line it was, so that the next ordinary call on it is answered as one.
    recalls_[n] = {};
    FreeCall(n);
    GetLine(n).SetCIPValue(cip);
    // Looked up again because the hook ran in between and may have changed the journal, which
    // could leave the earlier pointer dangling.
    if (TCCBSCCNRRecord* asked = journal_->FindByReference(s.CcbsReference)) {
        asked->Line = recallLine;
    }
    return accepted;
}

// --- indications and confirmations
// ----------------------------------------------------------------

void TCapiCCBSCCNR::HandleSupplServiceInd(TCapiLine& line, const TCapiSupplServiceRecord& s,
                                          TCapiMessageRecord& r) {
    // The cases find their record by the key that the message carries: results by handle, which is
    // the record's Id, the erase and the recalls by reference, and an erased linkage id by that
    // id. A key without a record leaves the journal alone. No case returns early, so the inherited
    // handler at the end sees every indication.
    switch (s.Function) {
        case kSupplCCBSRequest:
        case kSupplCCNRRequest: {
            traceIndication(format("%s_REQUEST_IND---Reason=%d, Handle=%d, RecallMode=%d, Ref=%d ",
                                   s.Function == kSupplCCBSRequest ? "CCBS" : "CCNR", s.CcbsReason,
                                   s.CcbsHandle, s.RecallMode, s.CcbsReference));
            // The result of an activation. The reference stored here is what later recalls, the
            // erase and a deactivation are matched by; reason 0 makes the record active, and any
            // other reason marks the request as failed.
            if (TCCBSCCNRRecord* record = journal_->FindById(s.CcbsHandle)) {
                record->RecallMode = s.RecallMode;
                record->Reference = s.CcbsReference;
                journal_->SetState(*record, s.CcbsReason != 0 ? ccsRequestFailed : ccsActive);
            }
            break;
        }
        case kSupplCCBSDeactivate:
            traceIndication(
                format("CCBS_DEACTIVATE_IND---Reason=%d, Handle=%d", s.CcbsReason, s.CcbsHandle));
            // A refused deactivation (reason not 0) puts the record back to ccsActive, from where
            // it can be deactivated again.
            if (TCCBSCCNRRecord* record = journal_->FindById(s.CcbsHandle)) {
                journal_->SetState(*record, s.CcbsReason != 0 ? ccsActive : ccsRequestDeactivated);
            }
            break;
        case kSupplCCBSInterrogate:
            traceIndication(format("CCBS_INTERROGATE_IND---Reason=%d, Handle=%d, RecallMode=%d",
                                   s.CcbsReason, s.CcbsHandle, s.RecallMode));
            break;
        case kSupplCCBSCall:
            traceIndication(
                format("CCBS_CALL_IND---Reason=%d, Handle=%d", s.CcbsReason, s.CcbsHandle));
            break;
        case kSupplCCBSEraseCallLinkageID:
            traceIndication(
                format("CCBS_ERASE_CALLLINKID_IND---CallLinkageID=%d, CalledPty=%s, "
                       "CalledPtySub=%s ",
                       s.CallLinkageID, calledText(s.CalledPty).c_str(),
                       s.CalledPtySub.Subaddress.c_str()));
            // With its linkage id gone the record can no longer be activated by that id, but its
            // state is kept: a request already active goes on under its reference.
            if (TCCBSCCNRRecord* record = journal_->FindByLinkage(s.CallLinkageID)) {
                record->CalledNumber = s.CalledPty;
                record->CalledSubaddress = s.CalledPtySub;
                record->CallLinkageId = kCCBSUnknown;
                journal_->SetState(*record, record->State);
            }
            break;
        case kSupplCCBSStatus: {
            traceIndication(
                format("CCBS_STATUS_IND---RecallMode=%d, Ref=%d, CIPValue=%d, CalledPty=%s, "
                       "CalledPtySub=%s ",
                       s.RecallMode, s.CcbsReference, s.CIPValue, calledText(s.CalledPty).c_str(),
                       s.CalledPtySub.Subaddress.c_str()));
            // The response carries the same function and status word as the request form.
            const CapiHeldStruct parameter = BuildSupplCcbsStatus(askRecall(s) ? 1 : 0);
            TCapiMessageRecord out;
            FacilityResp(out, r.Address, r.Messagenumber, kFacilitySelectorSupplementary,
                         parameter);
            // Records that the response is already out, since the same message goes on to the
            // inherited handler after the switch.
            r.Answered = 1;
            break;
        }
        case kSupplCCBSRemoteUserFree: {
            bool accepted = false;
            const std::uint32_t n = placeRecall(s, accepted);
            traceIndication(format(
                "CCBS_REMOTE_USER_FREE_IND---Assigned to Line #%d, RecallMode=%d, Ref=%d, "
                "CIPValue=%d, CalledPty=%s, CalledPtySub=%s, FacilityPty=%s, FacilityPtySub=%s",
                n, s.RecallMode, s.CcbsReference, s.CIPValue, calledText(s.CalledPty).c_str(),
                s.CalledPtySub.Subaddress.c_str(), s.FacilityPty.Digits.c_str(),
                s.FacilityPtySub.Subaddress.c_str()));
            if (n != 0) {
                TCapiLine& recallLine = GetLine(n);
                // Taken from the indication, because the line may still hold the controller of an
                // earlier call. beginRecallAnswer checks this controller's support flag, and
                // CCBS_AcceptCall addresses its request to it.
                recallLine.Controller = r.Address & 0x7F;
                recallLine.SetB3Initiative(true);
                if (TCCBSCCNRRecord* record = journal_->FindByReference(s.CcbsReference)) {
                    journal_->SetRecallState(*record, cccallRemoteUserFree);
                }
            }
            break;
        }
        case kSupplCCBSBFree:
            traceIndication(
                format("CCBS_B_FREE_IND---RecallMode=%d, Ref=%d, CIPValue=%d, CalledPty=%s, "
                       "CalledPtySub=%s, FacilityPty=%s, FacilityPtySub=%s",
                       s.RecallMode, s.CcbsReference, s.CIPValue, calledText(s.CalledPty).c_str(),
                       s.CalledPtySub.Subaddress.c_str(), s.FacilityPty.Digits.c_str(),
                       s.FacilityPtySub.Subaddress.c_str()));
            break;
        case kSupplCCBSErase:
            traceIndication(
                format("CCBS_ERASE_IND---RecallMode=%d, Ref=%d, EraseReason=%d, CIPValue=%d, "
                       "CalledPty=%s, CalledPtySub=%s, FacilityPty=%s, FacilityPtySub=%s",
                       s.RecallMode, s.CcbsReference, s.EraseReason, s.CIPValue,
                       calledText(s.CalledPty).c_str(), s.CalledPtySub.Subaddress.c_str(),
                       s.FacilityPty.Digits.c_str(), s.FacilityPtySub.Subaddress.c_str()));
            // An erased request loses its reference, so later messages with the old number no
            // longer find the record, and DeactivateCCBSCCNR refuses it by its state.
            if (TCCBSCCNRRecord* record = journal_->FindByReference(s.CcbsReference)) {
                record->Reference = kCCBSUnknown;
                journal_->SetState(*record, ccsRequestErased);
            }
            break;
        case kSupplCCBSStopAlerting:
            traceIndication(format("CCBS_STOP_ALERTING_IND---Ref=%d", s.CcbsReference));
            break;
        case kSupplCCBSInfoRetain:
        case kSupplCCNRInfoRetain: {
            const bool ccnr = s.Function == kSupplCCNRInfoRetain;
            traceIndication(format("%s_INFO_RETAIN_IND---CallLinkageID=%d", ccnr ? "CCNR" : "CCBS",
                                   s.CallLinkageID));
            TCCBSCCNRRecord& record = journal_->AddRecord();
            // The call's data is copied because the line will serve other calls while the record
            // waits. Call keeps the numbers as the line had them; CalledNumber below is the remote
            // party, whichever side placed the call.
            record.Call.LineNumber = line.LineNumber;
            record.Call.CIPValue = line.CIPValue;
            record.Call.CalledNumber = line.CalledNumber;
            record.Call.CalledSubaddress = line.CalledSubaddress;
            record.Call.CallingNumber = line.CallingNumber;
            record.CalledNumber = line.RemoteNumber();
            record.CalledSubaddress = line.RemoteSubaddress();
            record.CallLinkageId = s.CallLinkageID;
            // Kind later decides which request DoCCBSCCNRRequest sends: 1 for CCNR, 0 for CCBS.
            record.Kind = ccnr ? 1 : 0;
            journal_->SetState(record, ccsRequestPossible);
            break;
        }
        default:
            break;
    }
    // The results of requests and deactivations carry their error in the reason (the
    // inherited handler sees no info for them): the failure is reported with its text.
    const bool result = s.Function == kSupplCCBSRequest || s.Function == kSupplCCNRRequest ||
                        s.Function == kSupplCCBSDeactivate;
    if (result && s.CcbsReason != 0) {
        DoSupplServiceIndError(line, s.Function, s.CcbsReason);
    }
    TCapiEnhanced::HandleSupplServiceInd(line, s, r);
}

void TCapiCCBSCCNR::HandleSupplServiceConf(TCapiLine& line, const TCapiFacilityConfRecord& conf,
                                           TCapiMessageRecord& r) {
    const bool request = conf.Function == kSupplCCBSRequest || conf.Function == kSupplCCNRRequest ||
                         conf.Function == kSupplCCBSDeactivate;
    if (request && conf.Info != 0) {
        // The wait for a confirmation does not tell a refusal from a success, so the message
        // number is noted here for putAndWait to find.
        refusedRequests_.insert(r.Messagenumber);
    }
    if (conf.Function == kSupplCCBSCall) {
        RemovePendingRequest(r.Messagenumber);
        // The confirmation belongs to the recall line that accepted the recall.
        std::uint32_t n = 0;
        // A number that is not in the map, such as one that RequestTimeout has dropped, leaves n
        // at 0, which stands for no line.
        if (auto it = recallCalls_.find(r.Messagenumber); it != recallCalls_.end()) {
            n = it->second;
            recallCalls_.erase(it);
        }
        traceIndication(format("CCBS_CALL_CONF---Info=%d. Assigned to Line #%d", conf.Info, n));
        // The line must still be in setup: if the recall ended before the confirmation came, the
        // new connection must not be written into it.
        if (conf.Info == 0 && IsValidLine(n) && GetLine(n).State == kLineSetup) {
            TCapiLine& recall = GetLine(n);
            recall.Controller = r.Address & 0x7F;
            // The low 16 bits of the address are the PLCI, and their low seven bits the
            // controller: 0x0102 gives PLCI 0x0102 on controller 2. From here on, messages of the
            // new connection can be matched to the recall line.
            recall.PLCI = r.Address & 0xFFFF;
            recall.SetB3Initiative(true);
            recall.Outgoing = 1;
            SetLineState(n, kLineSetup);
        } else if (conf.Info != 0 && IsValidLine(n) && GetLine(n).State == kLineSetup &&
                   RecallFlag(n)) {
            // The network refused the call: the recall line would ring on with nothing behind
            // it. It is given up; the request stays for the network to recall again or erase.
            if (TCCBSCCNRRecord* record = journal_->FindByReference(RecallReference(n))) {
                journal_->SetRecallState(*record, cccallInitFailed);
            }
            // Has to follow the journal update, because SetLineState clears the recall entry and
            // with it the reference that leads to the record.
            SetLineState(n, kLineDisconnected);
        }
    }
    TCapiEnhanced::HandleSupplServiceConf(line, conf, r);
}

void TCapiCCBSCCNR::RequestTimeout(std::uint32_t kind, std::uint16_t messageNumber,
                                   std::uint32_t lineNumber) {
    // No confirmation came in time, so the number may be given out again; an entry left behind
    // would tie a later confirmation to the wrong line. Numbers of other kinds of requests are not
    // in the map, and erasing them does nothing.
    recallCalls_.erase(messageNumber);
    TCapiEnhanced::RequestTimeout(kind, messageNumber, lineNumber);
}

void TCapiCCBSCCNR::SetLineState(std::uint32_t n, std::uint8_t state) {
    TCapiEnhanced::SetLineState(n, state);
    // A recall mark lasts for one call. If it stayed, AnswerCall would treat the next ordinary
    // call on the line as a recall. It is cleared after the inherited step, so code run from there
    // can still read it.
    if ((state == kLineIdle || state == kLineDisconnected) && n < recalls_.size()) {
        recalls_[n] = {};
    }
}

bool TCapiCCBSCCNR::Release() {
    // Detached first, so that journal changes made during the release, including the clearing
    // below, no longer reach DoCCBSCCNRJournalChanged.
    journal_->OnChange = nullptr;
    const bool result = TCapiEnhanced::Release();
    // The journal and the tables are emptied only after the inherited release, since line state
    // changes and late messages handled there may still use them.
    journal_->Clear();
    recalls_ = {};
    recallCalls_.clear();
    refusedRequests_.clear();
    return result;
}

}  // namespace korvane
