/*
 * Carries out script steps as single requests to the CAPI layer. Execute marks the step running,
 * calls Perform and settles the result before it returns, so an action does not wait for the
 * effect of its request. A failure sets the state and reports; running the error successor is left
 * to whoever called Execute.
 */
#include "capi/script_actions.h"

namespace korvane {

void TScriptActionBaseObject::Execute(Millis now) {
    TScriptBaseObject::Execute(now);
    if (Collection == nullptr) {
        return;
    }
    TScriptCapi& capi = Collection->CapiObject;
    if (Perform(capi, Collection->LineNumber)) {
        SetState(kScriptObjectFinishedOk);
    } else {
        Fail(OperationName(), capi.LastErrorText());
    }
}

void TScriptActionBaseObject::Skip() {
    SetState(kScriptObjectFinishedOk);
    if (Collection == nullptr) {
        return;
    }
    // With an empty BeepFile, "003b:PlayBeep" also finishes "003c:TriggerBeepPlayed", which would
    // otherwise wait for a file that is never sent. A target that has already ended keeps its
    // result.
    TScriptBaseObject* target = Collection->FindObject(ContinueTarget);
    if (target != nullptr && target != this &&
        (target->State == kScriptObjectWaitForExecution || target->State == kScriptObjectRunning)) {
        target->SetState(kScriptObjectFinishedOk);
    }
}

bool TScriptActionAnswerCall::Perform(TScriptCapi& capi, std::uint32_t line) {
    return capi.AnswerCall(line, RejectValue);
}

bool TScriptActionHangUp::Perform(TScriptCapi& capi, std::uint32_t line) {
    return capi.HangUp(line);
}

bool TScriptActionHardReject::Perform(TScriptCapi& capi, std::uint32_t line) {
    return capi.HardReject(line);
}

void TScriptActionPlayWaveFile::Execute(Millis now) {
    if (FileName.empty()) {
        Skip();
        return;
    }
    TScriptActionBaseObject::Execute(now);
}

bool TScriptActionPlayWaveFile::Perform(TScriptCapi& capi, std::uint32_t line) {
    return capi.SendFile(line, FileName);
}

void TScriptActionStartRecording::Execute(Millis now) {
    if (FileName.empty()) {
        Skip();
        return;
    }
    TScriptActionBaseObject::Execute(now);
}

bool TScriptActionStartRecording::Perform(TScriptCapi& capi, std::uint32_t line) {
    // The result is ignored: the start alone decides whether the step succeeded.
    capi.StopRecording(line);
    return capi.StartRecording(line, FileName, MaxSeconds);
}

}  // namespace korvane
