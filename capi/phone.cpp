/*
 * Publishes the hooks of the CAPI chain as assignable events and adds a dialling call. Each
 * override runs the inherited hook first and then, in the same thread, the matching event if one
 * is assigned. MakeCallTo picks and fills a line under the component lock, then leaves the
 * dialling to MakeCall and reports the outcome through the error code.
 */
#include "capi/phone.h"

namespace korvane {

TCapiPhone::TCapiPhone(TComponent* owner, Clock& clock) : TCapiBillion(owner, clock) {}

void TCapiPhone::DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                                    bool failed) {
    TCapiBillion::DoFunctionFinished(line, kind, tag, failed);
    // The test is needed because calling an empty std::function throws std::bad_function_call.
    if (OnFunctionFinished) {
        OnFunctionFinished(line, kind, tag, failed);
    }
}

void TCapiPhone::DoCharging(TCapiLine& line, std::uint8_t kind, std::uint32_t value) {
    TCapiBillion::DoCharging(line, kind, value);
    if (OnCharging) {
        OnCharging(line, kind, value);
    }
}

void TCapiPhone::DoHandsetDigits(TCapiLine& line, int kind, const std::string& text) {
    TCapiBillion::DoHandsetDigits(line, kind, text);
    if (OnHandsetDigits) {
        OnHandsetDigits(line, kind, text);
    }
}

void TCapiPhone::DoCanAcceptCall(TCapiLine& line, bool& accept) {
    TCapiBillion::DoCanAcceptCall(line, accept);
    // The handler gets accept as the inherited hook left it, and what it writes is what the caller
    // sees; it can turn the answer either way.
    if (OnCanAcceptCall) {
        OnCanAcceptCall(line, accept);
    }
}

namespace {

// Fires a forwarding event with a copy of the record, after the inherited hook.
void fireCFEvent(const TCapiPhone::TCFResultEvent& event, std::uint32_t line,
                 const TCapiSupplServiceRecord& result) {
    if (event) {
        // Copied only when there is a handler. The copy ends with this call, so a handler that
        // needs the record later must store its own.
        const TCapiSupplServiceRecord copy = result;
        event(line, copy);
    }
}

}  // namespace

void TCapiPhone::DoCFActivateResult(std::uint32_t line, const TCapiSupplServiceRecord& result) {
    TCapiBillion::DoCFActivateResult(line, result);
    fireCFEvent(OnCFActivateResult, line, result);
}

void TCapiPhone::DoCFDeactivateResult(std::uint32_t line, const TCapiSupplServiceRecord& result) {
    TCapiBillion::DoCFDeactivateResult(line, result);
    fireCFEvent(OnCFDeactivateResult, line, result);
}

void TCapiPhone::DoCFInterrogateParamsResult(std::uint32_t line,
                                             const TCapiSupplServiceRecord& result) {
    TCapiBillion::DoCFInterrogateParamsResult(line, result);
    fireCFEvent(OnCFInterrogateParamsResult, line, result);
}

void TCapiPhone::DoCFActivateNotification(std::uint32_t line,
                                          const TCapiSupplServiceRecord& result) {
    TCapiBillion::DoCFActivateNotification(line, result);
    fireCFEvent(OnCFActivateNotification, line, result);
}

void TCapiPhone::DoCFDeActivateNotification(std::uint32_t line,
                                            const TCapiSupplServiceRecord& result) {
    TCapiBillion::DoCFDeActivateNotification(line, result);
    fireCFEvent(OnCFDeActivateNotification, line, result);
}

bool TCapiPhone::MakeCallTo(std::uint32_t& line, const TCapiPartyNumber& calling,
                            const TCapiPartyNumber& called, std::uint32_t tag) {
    {
        ComponentLock guard(*this);
        // Clears the status of earlier calls, since the result at the end is judged by the error
        // code alone.
        SetErrorCode(0);
        if (line == 0) {
            // The search result is written straight to the caller's variable, so line may have
            // changed even when the call fails.
            line = FindFreeLineOfType(kLineCall);
        }
        // Covers both a bad number from the caller and a search that found no free line.
        if (!IsValidLine(line)) {
            SetErrorCode(kCapiStatusNoCallLine);
            return false;
        }
        TCapiLine& record = GetLine(line);
        if (record.LineType != kLineCall) {
            // GetLine is paired with ReleaseLine on both ways out, so this early return must give
            // the line back too.
            ReleaseLine(line);
            SetErrorCode(kCapiStatusNotACallLine);
            return false;
        }
        record.CallingNumber = calling;
        record.CalledNumber = called;
        ReleaseLine(line);
    }
    // The block above has ended, so this method no longer holds the component lock or the line
    // while MakeCall runs. MakeCall finds the numbers already stored in the line.
    MakeCall(line, tag);
    return ErrorCode() == 0;
}

}  // namespace korvane
