/*
 * Drives a script by moving its objects from state to state. Run lets the four lists take their
 * turn, while LineStateChanged and FunctionFinished pass outside events to the triggers running at
 * that moment. An event settles a trigger and at most runs its error successor; the steps that
 * depend on it start at a later Run, which finds their prerequisite finished.
 */
#include "capi/script_engine.h"

#include "capi/script_triggers.h"

namespace korvane {
namespace {

enum class Readiness { kWait, kReady, kFailed };

Readiness prerequisiteOf(const TScriptObjectCollection& script, const TScriptBaseObject& object) {
    if (object.Prerequisite.empty()) {
        return Readiness::kReady;
    }
    const TScriptBaseObject* before = script.FindObject(object.Prerequisite);
    if (before == nullptr) {
        return Readiness::kWait;  // "-" and unknown names never start by themselves
    }
    switch (before->State) {
        case kScriptObjectFinishedOk:
            return Readiness::kReady;
        // An unsuccessful end is passed on, so the whole chain behind a failed step is closed.
        case kScriptObjectFinishedError:
        case kScriptObjectFinishedTimeout:
        case kScriptObjectNoEntryPoint:
            return Readiness::kFailed;
        default:
            return Readiness::kWait;
    }
}

// changed means an object lost its entry point and those behind it must be looked at again;
// pending means an object was still waiting or running.
struct PassResult {
    bool changed = false;
    bool pending = false;
};

void pass(TScriptObjectCollection& script, std::vector<std::unique_ptr<TScriptBaseObject>>& list,
          bool polling, Millis now, PassResult& result) {
    // By index: the objects stay put, but a callback may finish the script under us.
    for (std::size_t i = 0; i < list.size() && script.State == kScriptRunning; ++i) {
        TScriptBaseObject& object = *list[i];
        if (object.State == kScriptObjectWaitForExecution) {
            switch (prerequisiteOf(script, object)) {
                case Readiness::kReady:
                    object.Execute(now);
                    // An action settles within Execute, so its error successor must start here;
                    // later passes do not look at finished objects.
                    if (object.State == kScriptObjectFinishedError) {
                        script.RunErrorSuccessor(object, now);
                    }
                    break;
                case Readiness::kFailed:
                    object.SetState(kScriptObjectNoEntryPoint);
                    result.changed = true;
                    break;
                case Readiness::kWait:
                    break;
            }
            // Counts even for an object with the prerequisite "-", so a fallback step that was not
            // needed keeps the script running until StopScript ends it.
            result.pending = true;
        } else if (object.State == kScriptObjectRunning) {
            if (polling) {
                object.Poll(now);
            }
            // Comes after Poll, so an object that has just finished is no longer running and
            // cannot time out.
            object.CheckTimeout(now);
            result.pending = true;
        }
    }
}

}  // namespace

void TScriptEngine::Run(std::shared_ptr<TScriptObjectCollection> script, Millis now) {
    if (!script) {
        return;
    }
    while (script->State == kScriptRunning) {
        PassResult result;
        // Timers go first and actions second, so a wait that ends here can start its action, and
        // that action's trigger can begin to listen, within one tick.
        pass(*script, script->Timers, true, now, result);
        pass(*script, script->Actions, false, now, result);
        pass(*script, script->StateChanges, false, now, result);
        pass(*script, script->FuncResults, false, now, result);
        if (!result.pending) {
            script->TraceFinished();
        }
        // When "002:AnswerCall" fails, this pass closes 002a, the next one 003 and 003a, and so
        // on, without a tick in between.
        if (!result.changed) {
            break;
        }
    }
}

void TScriptEngine::LineStateChanged(std::shared_ptr<TScriptObjectCollection> script,
                                     std::uint8_t lineState, std::uint8_t callKind) {
    if (!script || script->State != kScriptRunning) {
        return;
    }
    for (auto& object : script->StateChanges) {
        if (auto* trigger = dynamic_cast<TScriptTriggerConnectionState*>(object.get());
            trigger != nullptr && trigger->IsRunning()) {
            trigger->Check(lineState, callKind);
        }
    }
}

void TScriptEngine::FunctionFinished(std::shared_ptr<TScriptObjectCollection> script,
                                     std::uint32_t kind, bool failed) {
    if (!script || script->State != kScriptRunning) {
        return;
    }
    const Millis now = script->clock().nowMs();
    for (std::size_t i = 0; i < script->FuncResults.size() && script->State == kScriptRunning;
         ++i) {
        auto* trigger =
            dynamic_cast<TScriptTriggerFunctionReturnInfo*>(script->FuncResults[i].get());
        if (trigger == nullptr || !trigger->IsRunning()) {
            continue;
        }
        trigger->Check(kind, failed);
        // The passes would not pick this error up, as they skip finished objects.
        if (trigger->State == kScriptObjectFinishedError) {
            script->RunErrorSuccessor(*trigger, now);
        }
    }
}

}  // namespace korvane
