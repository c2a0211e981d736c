/*
 * Sends call-forwarding and call-deflection requests as Facility elements and brings their results
 * back to the result hooks. A request is checked, built as a CAPI parameter struct, encoded and
 * queued in Tasks; the timer tick later puts it with InfoReq. Answers arrive in DoFacilityElement,
 * are turned into a supplementary-service record and go through HandleSupplServiceInd, which finds
 * the task by its handle. A failed send or a timeout gets a record made up here, so these outcomes
 * reach the same hooks as an answer. Charge information shares the decoder but has no task.
 */
#include "capi/call_forwarding.h"

#include <cstdio>

#include "capi/coding/ber.h"
#include "capi/coding/diversion.h"
#include "capi/receive_threads.h"
#include "capi/suppl_texts.h"

namespace korvane {

namespace {

// Text beyond 511 characters is cut by snprintf. The values go through C varargs, so strings must
// be passed as c_str().
std::string format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Takes the parameter struct out of a built request by skipping the two-byte function word,
// because the encoders work on the parameter alone. A request that cannot be read gives an empty
// result, which the callers pass on to the encoder unchecked.
CapiHeldStruct facilityParameterOf(const CapiHeldStruct& request) {
    TCapiReadStruct outer;
    TCapiReadStruct inner;
    if (!outer.Parse(request) || !outer.GetStruct(2, inner)) {
        return {};
    }
    return CapiHeldStruct(inner.Whole().begin(), inner.Whole().end());
}

// The FACILITY_IND parameter (function word and parameter struct) of a decoded element, read
// as the CAPI path reads it.
TCapiSupplServiceRecord supplRecordOf(std::uint16_t function, const CapiHeldStruct& parameter) {
    TCapiWriteStruct outer;
    outer.SetWord(0, function);
    // An empty parameter is written as a single zero length byte, which is how CAPI codes an empty
    // struct; with no byte at all the record would end after the function word.
    outer.SetStruct(2, parameter.empty() ? CapiHeldStruct{0} : parameter);
    CapiHeldStruct whole;
    outer.GetData(whole);
    TCapiSupplServiceRecord record;
    ParseFacilityIndication(whole, record);
    return record;
}

bool isForwardingFunction(std::uint32_t function) {
    return function == kCFFunctionActivate || function == kCFFunctionDeactivate ||
           function == kCFFunctionInterrogate || function == kCFFunctionDeflect;
}

}  // namespace

// Turns the outcome of the remote operation into trace text. Code is read only for errors and
// rejects, and ProblemType only for rejects; an unknown kind gives an empty text. Kind 3 is also
// what ProcessTaskQueue sets for a task that got no answer in time.
std::string ResultText(const TSupplExtendedResult& result) {
    if (!result.Present) {
        return "no extended result provided";
    }
    switch (result.Kind) {
        case 0:
            return "ReturnResult";
        case 1:
            return "ReturnError: " + Q950ErrorName(result.Code);
        case 2:
            return "ReturnReject: " + std::string(RoseProblemName(result.ProblemType, result.Code));
        case 3:
            return "ReturnTimeout";
        default:
            return "";
    }
}

TCapiCF::TCapiCF(TComponent* owner, Clock& clock) : TCapiUUS(owner, clock) {}

// A line number out of range reads entry 0, so the caller gets a reference in every case and must
// check the number itself if the difference matters.
const TCapiCF::TDeflection& TCapiCF::Deflection(std::uint32_t line) const {
    return deflections_[line < deflections_.size() ? line : 0];
}

// --- hooks -------------------------------------------------------------------------------------

void TCapiCF::traceResult(const std::string& title, const TCapiSupplServiceRecord& result) {
    // Info and Extended are separate outcomes: the first is the CAPI status, the second what
    // became of the operation itself, so both are traced.
    Trace(title);
    Trace("CAPI: " + GetInfoText(result.Info));
    Trace("Additional: " + ResultText(result.Extended));
}

void TCapiCF::DoCFActivateResult(std::uint32_t, const TCapiSupplServiceRecord& result) {
    traceResult("ActivateResult", result);
}

void TCapiCF::DoCFDeactivateResult(std::uint32_t, const TCapiSupplServiceRecord& result) {
    traceResult("DeactivateResult", result);
}

void TCapiCF::DoCFInterrogateParamsResult(std::uint32_t, const TCapiSupplServiceRecord& result) {
    Trace(format("InterrogateParamsResult (%d Items)", result.InterrogateCount));
    Trace("CAPI: " + GetInfoText(result.Info));
    Trace("Additional: " + ResultText(result.Extended));
    // Entries are indexed from 0 but traced from 1, so entry 0 appears as Item 1.
    for (int i = 0; i < result.InterrogateCount; ++i) {
        const TCapiInterrogateEntry& e = result.InterrogateEntries[static_cast<std::size_t>(i)];
        Trace(
            format("   Item %d --- Type=%s Service=%s  ServedUser:<%s> -> currently forwarded "
                   "to:<%s>",
                   i + 1, ForwardingTypeText(e.Procedure).c_str(),
                   BasicServiceText(e.BasicService).c_str(), e.ServedUserNumber.Digits.c_str(),
                   e.ForwardedToNumber.Digits.c_str()));
    }
}

void TCapiCF::DoCFActivateNotification(std::uint32_t, const TCapiSupplServiceRecord&) {
    Trace("ActivateNotification");
}

void TCapiCF::DoCFDeActivateNotification(std::uint32_t, const TCapiSupplServiceRecord&) {
    Trace("DeactivateNotification");
}

void TCapiCF::DoCallDeflectionResult(std::uint32_t, const TCapiSupplServiceRecord& result) {
    traceResult("CallDeflection Result", result);
}

// Reached from DoFacilityElement without any task, since charge information answers no request.
// Either the currency amount or the units are traced, depending on IsCurrency.
void TCapiCF::DoAOCE(TCapiLine& line, const TCapiAOCERecord& charge) {
    if (charge.IsCurrency) {
        Trace(format("AOCE on line %d: Amount=%s, BillingId=%s", static_cast<int>(line.LineNumber),
                     AOCECurrencyText(charge).c_str(), BillingIdName(charge.BillingId).c_str()));
        return;
    }
    Trace(format("AOCE on line %d: Units=%d, BillingId=%s", static_cast<int>(line.LineNumber),
                 static_cast<int>(charge.Units), BillingIdName(charge.BillingId).c_str()));
}

// --- requests ----------------------------------------------------------------------------------

TCapiLine* TCapiCF::beginForwarding(std::uint32_t n, const char* context) {
    TCapiLine* line = BeginOperation(n, context);
    if (line == nullptr) {
        return nullptr;
    }
    // A forwarding request belongs to no call: it needs an idle line of the controller type with a
    // controller set. The checks run in this order, so a busy line reports the invalid state even
    // if its type is wrong too.
    if (line->State != kLineIdle) {
        SetErrorCode(kCapiStatusInvalidState);
        return nullptr;
    }
    if (line->LineType != kLineController) {
        SetErrorCode(kCFStatusNotControllerLine);
        return nullptr;
    }
    if (line->Controller == 0) {
        SetErrorCode(kCFStatusNoController);
        return nullptr;
    }
    return line;
}

// Puts the encoded request into the queue as a task; nothing is sent here. The handle must be the
// one already encoded in the element, or the answer will not find the task. A refused request has
// still used up its handle.
bool TCapiCF::queueTask(TCapiLine& line, std::uint32_t function, std::uint32_t address,
                        std::uint32_t handle, CapiHeldStruct parameter, CapiHeldStruct element,
                        std::uint32_t cookie) {
    if (element.empty()) {
        // Numbers too long for one Facility element: refused, never cut.
        SetErrorCode(kCapiStatusInvalidParameter);
        return false;
    }
    auto task = std::make_unique<TCallForwardTask>();
    task->Line = line.LineNumber;
    task->Handle = handle;
    task->Function = function;
    task->Address = address;
    // The timeout is copied now but counted from the moment of sending, so waiting in the queue
    // costs nothing and a later change of TaskTimeout affects only new tasks.
    task->Timeout = TaskTimeout;
    task->Cookie = cookie;
    task->FacilityParameter = std::move(parameter);
    task->FacilityElement = std::move(element);
    Tasks.Add(std::move(task));
    return true;
}

// Without a timer thread the task stays queued until ProcessTaskQueue next runs.
void TCapiCF::wakeTimer() {
    if (TimerThread() != nullptr) {
        TimerThread()->Signal();
    }
}

// True means that the request is queued, not that forwarding is active; the outcome comes later
// through DoCFActivateResult. The handle is set to 0 first and filled in only once the task is
// queued.
bool TCapiCF::CFActivate(std::uint32_t n, std::uint32_t& handle, std::uint32_t cookie,
                         const TCapiPartyNumber& servedUser, const TCapiPartyNumber& forwardedTo,
                         const TCapiSubaddress& forwardedToSubaddress, std::uint16_t basicService,
                         std::uint16_t procedure) {
    handle = 0;
    TCapiLine* line = beginForwarding(n, "CF.CFActivate");
    // In QueryMode only the checks count: an acceptable line gives true, with handle 0 and no
    // task.
    if (line == nullptr || QueryMode) {
        return line != nullptr;
    }
    // Drawn before encoding because the same number goes into the request and into the task.
    const std::uint32_t h = Tasks.NextHandle();
    CapiHeldStruct parameter = facilityParameterOf(BuildSupplCFActivate(
        h, procedure, basicService, servedUser, forwardedTo, forwardedToSubaddress));
    CapiHeldStruct element = EncodeActivationDiversion(parameter);
    if (!queueTask(*line, kCFFunctionActivate, CallAddress(*line, line->Controller), h,
                   std::move(parameter), std::move(element), cookie)) {
        return false;
    }
    handle = h;
    Trace("");
    Trace("CF Activate Request");
    Trace(format("   UID:<0x%.4x> Type=%s Service=%s  ServedUser:<%s> -> ForwardTo:<%s>", h,
                 ForwardingTypeText(procedure).c_str(), BasicServiceText(basicService).c_str(),
                 servedUser.Digits.c_str(), forwardedTo.Digits.c_str()));
    wakeTimer();
    return true;
}

// Common path of CFDeactivate and CFInterrogateParams, which differ in the service code, the
// encoder and the trace text. Any function other than kCFFunctionDeactivate is built as an
// interrogation, so a further function needs its own branches here.
bool TCapiCF::forwardingRequest(std::uint32_t n, std::uint32_t& handle, std::uint32_t cookie,
                                const TCapiPartyNumber& servedUser, std::uint16_t basicService,
                                std::uint16_t procedure, std::uint32_t function) {
    handle = 0;
    const bool deactivate = function == kCFFunctionDeactivate;
    TCapiLine* line = beginForwarding(n, deactivate ? "CF.CFDeactivate" : "CF.CFInterrogateParams");
    if (line == nullptr || QueryMode) {
        return line != nullptr;
    }
    const std::uint32_t h = Tasks.NextHandle();
    CapiHeldStruct parameter = facilityParameterOf(
        BuildSupplCFRequest(deactivate ? kSupplCFDeactivate : kSupplCFInterrogateParameters, h,
                            procedure, basicService, servedUser));
    CapiHeldStruct element = deactivate ? EncodeDeactivationDiversion(parameter)
                                        : EncodeInterrogationDiversion(parameter);
    if (!queueTask(*line, function, CallAddress(*line, line->Controller), h, std::move(parameter),
                   std::move(element), cookie)) {
        return false;
    }
    handle = h;
    Trace("");
    Trace(deactivate ? "CF Deactivate Request" : "CF InterrogateParam Request");
    Trace(format("   UID:<0x%.4x> Type=%s Service=%s  ServedUser:<%s>", h,
                 ForwardingTypeText(procedure).c_str(), BasicServiceText(basicService).c_str(),
                 servedUser.Digits.c_str()));
    wakeTimer();
    return true;
}

bool TCapiCF::CFDeactivate(std::uint32_t line, std::uint32_t& handle, std::uint32_t cookie,
                           const TCapiPartyNumber& servedUser, std::uint16_t basicService,
                           std::uint16_t procedure) {
    return forwardingRequest(line, handle, cookie, servedUser, basicService, procedure,
                             kCFFunctionDeactivate);
}

// Once sent, an interrogation counts towards MaxOutstanding and can hold back later forwarding
// tasks until it is answered or times out.
bool TCapiCF::CFInterrogateParams(std::uint32_t line, std::uint32_t& handle, std::uint32_t cookie,
                                  const TCapiPartyNumber& servedUser, std::uint16_t basicService,
                                  std::uint16_t procedure) {
    return forwardingRequest(line, handle, cookie, servedUser, basicService, procedure,
                             kCFFunctionInterrogate);
}

bool TCapiCF::CallDeflection(std::uint32_t n, std::uint32_t& handle, std::uint32_t cookie,
                             const TCapiSubaddress& deflectedToSubaddress,
                             const TCapiPartyNumber& deflectedTo,
                             std::uint8_t presentationAllowed) {
    handle = 0;
    TCapiLine* line = BeginOperation(n, "CF.CallDeflection");
    if (line == nullptr) {
        return false;
    }
    // Only the low seven bits must be non-zero: 0x81 passes with 1, while 0x80 is refused.
    if ((line->Controller & 0x7F) == 0) {
        SetErrorCode(kCFStatusNoController);
        return false;
    }
    // Only a ringing incoming call can be deflected, and only through its PLCI.
    if (!line->IsIncomingCall() || line->PLCI == 0) {
        SetErrorCode(kCapiStatusInvalidState);
        return false;
    }
    if (QueryMode) {
        return true;
    }
    const std::uint32_t h = Tasks.NextHandle();
    CapiHeldStruct parameter = facilityParameterOf(
        BuildSupplCallDeflection(presentationAllowed != 0, deflectedTo, deflectedToSubaddress));
    // The deflection struct is built without the handle, unlike the forwarding requests, so the
    // handle enters here as the invoke id that the answer is matched by.
    CapiHeldStruct element = EncodeCallDeflection(parameter, h);
    if (!queueTask(*line, kCFFunctionDeflect, line->PLCI, h, std::move(parameter),
                   std::move(element), cookie)) {
        return false;
    }
    handle = h;
    // Recorded only after the task is queued, so a refused request leaves the previous entry as it
    // was. callResultHook clears Pending on an answer, a failed send or a timeout; the number and
    // subaddress stay until the next deflection on the line or Release.
    TDeflection& d = deflections_[n];
    d.Pending = true;
    d.Number = deflectedTo;
    d.Subaddress = deflectedToSubaddress;
    d.PresentationAllowed = presentationAllowed != 0;
    Trace("");
    Trace("CallDeflection Request");
    Trace(format("   UID:<0x%.4x> DeflectToNr:<%s>", h, deflectedTo.Digits.c_str()));
    wakeTimer();
    return true;
}

// --- the queue ---------------------------------------------------------------------------------

bool TCapiCF::SendTask(TCallForwardTask& task) {
    // Checked again because time may pass between queueing and sending. Returning false makes
    // Process mark the task as failed and report it through the result hook.
    if (!IsValidLine(task.Line)) {
        SetErrorCode(kCapiStatusInvalidLine);
        return false;
    }
    TCapiMessageRecord record;
    CapiAdditionalInfo info;
    // The element goes out as the Facility part of an INFO_REQ, addressed to the controller or,
    // for a deflection, to the call's PLCI. A good status says only that the request was put; the
    // answer comes later as a Facility element.
    info.Facilitydataarray = task.FacilityElement;
    return IsInfoOk(InfoReq(record, task.Address, 0, {}, info));
}

void TCapiCF::ProcessTaskQueue() {
    // While not registered the queue is left untouched: nothing is sent and nothing times out.
    if (!Registered() || Tasks.Count() == 0) {
        return;
    }
    Tasks.Process(
        tickCountOf(clock().nowMs()), MaxOutstanding,
        [this](TCallForwardTask& task) { return SendTask(task); },
        [this](TCallForwardTask& task) {
            // No answer exists for this task, so a result is made up with the function and handle
            // of the request; the caller then gets its outcome through the usual hook. Kind 3 is
            // traced as ReturnTimeout and kind 1 as ReturnError.
            TCapiSupplServiceRecord result;
            result.Function = static_cast<std::uint16_t>(task.Function);
            result.Handle = task.Handle;
            result.Extended.Present = true;
            if (task.State == kTaskTimedOut) {
                result.Info = 0x3303;
                result.Extended.Kind = 3;
            } else {
                // LastInfo is read here because Process calls this directly after the failed send,
                // before it tries the next task.
                result.Info = static_cast<std::uint16_t>(LastInfo());
                result.Extended.Kind = 1;
            }
            callResultHook(task.Line, result);
        });
}

void TCapiCF::callResultHook(std::uint32_t line, const TCapiSupplServiceRecord& result) {
    // Pending is cleared before the hook runs, so a hook that starts a new deflection on the same
    // line does not have its new entry cleared afterwards.
    if (result.Function == kCFFunctionDeflect && line < deflections_.size()) {
        deflections_[line].Pending = false;
    }
    switch (result.Function) {
        case kCFFunctionActivate:
            DoCFActivateResult(line, result);
            break;
        case kCFFunctionDeactivate:
            DoCFDeactivateResult(line, result);
            break;
        case kCFFunctionInterrogate:
            DoCFInterrogateParamsResult(line, result);
            break;
        case kCFFunctionDeflect:
            DoCallDeflectionResult(line, result);
            break;
        default:
            break;
    }
}

// --- answers -----------------------------------------------------------------------------------

void TCapiCF::HandleSupplServiceInd(TCapiLine& line, const TCapiSupplServiceRecord& service,
                                    TCapiMessageRecord& r) {
    TCapiUUS::HandleSupplServiceInd(line, service, r);
    if (isForwardingFunction(service.Function)) {
        TCallForwardTask* task = Tasks.FindTask(service.Handle);
        // The answer counts only if the task still waits for it and asked for this very function.
        // A repeated answer, or one that comes after the task has failed or timed out, is dropped
        // without a hook call.
        if (task != nullptr && task->State == kTaskSent && task->Function == service.Function) {
            // Marked before the hook runs, so a second answer to the same handle is ignored. The
            // task stays in the list until the next pass of Process removes it. The hook gets the
            // line that made the request, which need not be the one the answer came in on.
            task->State = kTaskAnswered;
            callResultHook(task->Line, service);
        }
    } else if (service.Function == kSupplCFActivateNotification) {
        // Notifications answer no request, so they are not matched to a task and carry the number
        // of the line that received them.
        DoCFActivateNotification(line.LineNumber, service);
    } else if (service.Function == kSupplCFDeactivateNotification) {
        DoCFDeActivateNotification(line.LineNumber, service);
    }
}

void TCapiCF::DoFacilityElement(TCapiLine& line, TCapiMessageRecord& record,
                                CapiStructRef element) {
    TCapiUUS::DoFacilityElement(line, record, element);
    // The value -1 stands for an element whose operation the decoder could not name.
    std::int32_t function = -1;
    CapiHeldStruct parameter;
    TDiversionAnswer answer;
    TCapiAOCERecord charge;
    if (!DecodeDiversionFacility(element, function, parameter, answer, charge)) {
        Trace("error decoding Facility " + CapiHexDump(element));
        return;
    }
    // Charges end here, before the task lookup and the forwarding record.
    if (function == kDiversionChargingUnits || function == kDiversionChargingCurrency) {
        DoAOCE(line, charge);
        return;
    }
    // An answer's parameter holds its info and the handle it answers.
    std::uint32_t handle = 0;
    if (answer.Answered) {
        // Errors, rejects and results without a list name no operation: the task does.
        TCapiReadStruct p;
        // The handle is a double word at offset 2, after the two-byte info word. If the parameter
        // cannot be parsed, the handle stays 0 for the lookup.
        if (p.Parse(parameter)) {
            p.GetDWord(2, handle);
        }
        TCallForwardTask* task = Tasks.FindTask(handle);
        // An answer that arrives after its task has timed out and been removed ends here with a
        // trace.
        if (task == nullptr) {
            Trace(format("no task found: 0x%.4x", handle));
            return;
        }
        // For example, a reject for handle 1501 names no operation; if that task is an activation,
        // function becomes 9 and the result reaches DoCFActivateResult.
        if (function == -1) {
            function = static_cast<std::int32_t>(task->Function);
        }
    }
    // Answers have taken their function from the task by now, so only an element that is not an
    // answer can still be unnamed here.
    if (function == -1) {
        Trace(format("unknown Facility-Type: Handle=%d %s", handle, CapiHexDump(element).c_str()));
        return;
    }
    TCapiSupplServiceRecord service =
        supplRecordOf(static_cast<std::uint16_t>(function), parameter);
    // The parameter struct does not supply the kind, error value and problem class; they are
    // copied from the decoded answer so that ResultText can tell an error from a reject.
    if (answer.Answered) {
        service.Extended.Present = true;
        service.Extended.Kind = answer.AnswerKind;
        service.Extended.Code = static_cast<std::uint16_t>(answer.ErrorValue);
        service.Extended.ProblemType = answer.ProblemClass;
    }
    // HandleSupplServiceInd looks the task up again and checks its state and function, so the
    // lookup above does not complete the task.
    HandleSupplServiceInd(line, service, record);
}

// --- registration and timer ---------------------------------------------------------------------

bool TCapiCF::Register(std::uint32_t maxLogicalConnection, std::uint32_t maxBDataBlocks,
                       std::uint32_t maxBDataLen) {
    const bool result = TCapiUUS::Register(maxLogicalConnection, maxBDataBlocks, maxBDataLen);
    if (result) {
        // The application id is used only after a successful registration. Id 1 gives base 1500
        // and a first handle of 1501; id 3 gives base 2500.
        Tasks.HandleBase = ApplID() * 500u + 1000u;
    }
    return result;
}

bool TCapiCF::Release() {
    const bool result = TCapiUUS::Release();
    // Open tasks are dropped whatever the base class returned, and no result hook is called for
    // them. Clear leaves the handle counter alone, so numbering goes on after a new registration
    // instead of starting over.
    Tasks.Clear();
    for (TDeflection& d : deflections_) {
        d = TDeflection{};
    }
    return result;
}

void TCapiCF::SyncTimerTick() {
    // The base class does its timer work first. The queue pass that follows does both the sending
    // and the timeout checks, so without ticks a request would neither go out nor expire.
    TCapiUUS::SyncTimerTick();
    ProcessTaskQueue();
}

}  // namespace korvane
