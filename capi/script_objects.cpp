/*
 * Holds the steps of a script with their states and links, and reports what happens to them.
 * AddObject sorts each step by type into one of four lists, which the engine works through.
 * SetState traces a change by way of the owning collection, and a failure also stores the error
 * text and dumps the whole script. When a step times out or fails, the collection looks up the
 * named successor and executes it directly, outside the prerequisite order. Successors can run
 * recursively, which is why CheckGraph refuses loops among them.
 */
#include "capi/script_objects.h"

#include <functional>
#include <map>
#include <set>

#include "capi/script_triggers.h"
#include "foundation/format.h"

namespace korvane {

std::string ScriptObjectStateName(std::uint8_t state) {
    // Indexed by the state number, so the order must follow the values of the kScriptObject
    // constants; a number past the end gives "Unknown".
    static const char* const names[] = {"WaitForExecution", "Running",         "FinishedOk",
                                        "FinishedError",    "FinishedTimeout", "NoEntryPoint"};
    return state < std::size(names) ? names[state] : "Unknown";
}

std::string ScriptStateName(std::uint8_t state) {
    static const char* const names[] = {"Empty", "Prepared", "Running", "Finished"};
    return state < std::size(names) ? names[state] : "Unknown";
}

// --- one object ---------------------------------------------------------------------------------

TScriptBaseObject::TScriptBaseObject(const std::string& name) : TComponentEx(nullptr) {
    SetName(name);
}

void TScriptBaseObject::Execute(Millis now) {
    SetState(kScriptObjectRunning);
    // Counted from the start of this step, not of the script.
    Deadline = now + kScriptObjectTimeoutMs;
}

void TScriptBaseObject::Poll(Millis) {}

void TScriptBaseObject::CheckTimeout(Millis now) {
    // The step may use its full time: at now == Deadline it is still running, one millisecond
    // later it has timed out.
    if (IsRunning() && Deadline != kScriptNoDeadline && now > Deadline) {
        SetState(kScriptObjectFinishedTimeout);
        // Unlike an error, which the caller follows up, a timeout starts its successor right here.
        if (Collection != nullptr) {
            Collection->RunTimeoutSuccessor(*this, now);
        }
    }
}

void TScriptBaseObject::Fail(const std::string& operation, const std::string& text) {
    // The state comes first, so the dump made by ReportError already shows FinishedError.
    SetState(kScriptObjectFinishedError);
    if (Collection != nullptr) {
        Collection->ReportError(*this, operation, text);
    }
}

void TScriptBaseObject::SetState(std::uint8_t state) {
    // Setting the same state again leaves no second trace line.
    if (State == state) {
        return;
    }
    State = state;
    if (Collection != nullptr) {
        Collection->DoTrace(DumpLine());
    }
}

std::string TScriptBaseObject::DumpLine() const {
    return formatText("\"%s\" (%s)", Name().c_str(), ScriptObjectStateName(State).c_str());
}

// --- the collection -----------------------------------------------------------------------------

TScriptObjectCollection::TScriptObjectCollection(TScriptCapi& capi, Clock& clock)
    : TComponentEx(nullptr), CapiObject(capi), clock_(clock) {}

// The objects trace through the collection: they go before it does.
TScriptObjectCollection::~TScriptObjectCollection() {
    Destroying();
    for (auto* list : {&Actions, &Timers, &StateChanges, &FuncResults}) {
        list->clear();
    }
}

TScriptBaseObject& TScriptObjectCollection::AddObject(std::unique_ptr<TScriptBaseObject> object) {
    object->Collection = this;
    // Taken before the move empties the pointer. The object stays in place when a list grows, so
    // the reference holds as long as the collection keeps the object.
    TScriptBaseObject& ref = *object;
    if (dynamic_cast<TScriptTriggerWait*>(object.get()) != nullptr) {
        Timers.push_back(std::move(object));
    } else if (dynamic_cast<TScriptTriggerConnectionState*>(object.get()) != nullptr) {
        StateChanges.push_back(std::move(object));
    } else if (dynamic_cast<TScriptTriggerFunctionReturnInfo*>(object.get()) != nullptr) {
        FuncResults.push_back(std::move(object));
    } else {
        // Whatever is none of the three trigger types is treated as an action.
        Actions.push_back(std::move(object));
    }
    return ref;
}

TScriptBaseObject* TScriptObjectCollection::FindObject(const std::string& name) const {
    // An empty link means no link and must not match an object without a name.
    if (name.empty()) {
        return nullptr;
    }
    for (const auto* list : {&Actions, &Timers, &StateChanges, &FuncResults}) {
        for (const auto& object : *list) {
            if (object->Name() == name) {
                return object.get();
            }
        }
    }
    return nullptr;
}

namespace {

// An empty name, "-" and "continue" are instructions, not names of objects.
bool namesASuccessor(const std::string& name) {
    return !name.empty() && name != "-" && name != "continue";
}

}  // namespace

std::string TScriptObjectCollection::CheckGraph() const {
    std::set<std::string> names;
    std::vector<const TScriptBaseObject*> all;
    for (const auto* list : {&Actions, &Timers, &StateChanges, &FuncResults}) {
        for (const auto& object : *list) {
            // Links are resolved by name and FindObject returns the first match, so a second
            // object of the same name could not be reached.
            if (!names.insert(object->Name()).second) {
                return formatText("the name \"%s\" is used twice", object->Name().c_str());
            }
            all.push_back(object.get());
        }
    }
    // Depth-first walk along the successors; meeting an object that is still on the path
    // closes a loop.
    enum Mark { kUnseen, kOnPath, kDone };
    std::map<const TScriptBaseObject*, Mark> marks;
    std::vector<std::string> path;
    // Two steps naming each other as error successor could call each other without end while both
    // fail. Prerequisites and continue targets are not followed here.
    std::function<bool(const TScriptBaseObject*)> loops = [&](const TScriptBaseObject* object) {
        Mark& mark = marks[object];
        if (mark == kOnPath) {
            // The repeated name closes the chain for the message, as in "A" -> "B" -> "A".
            path.push_back(object->Name());
            return true;
        }
        // Steps may share a successor without forming a loop: 002 and 002a both name 999, which is
        // already done when 002a reaches it.
        if (mark == kDone) {
            return false;
        }
        mark = kOnPath;
        path.push_back(object->Name());
        for (const std::string* next : {&object->TimeoutSuccessor, &object->ErrorSuccessor}) {
            if (namesASuccessor(*next)) {
                if (const TScriptBaseObject* successor = FindObject(*next);
                    successor != nullptr && loops(successor)) {
                    return true;
                }
            }
        }
        path.pop_back();
        marks[object] = kDone;
        return false;
    };
    for (const TScriptBaseObject* object : all) {
        if (loops(object)) {
            std::string chain;
            for (const std::string& name : path) {
                chain += (chain.empty() ? "\"" : " -> \"") + name + "\"";
            }
            return "the successors lead back to where they started: " + chain;
        }
    }
    return {};
}

void TScriptObjectCollection::TraceStarted() {
    // A script that is empty, running or finished cannot be started.
    if (State == kScriptPrepared) {
        State = kScriptRunning;
        DoTrace("*Script started*");
    }
}

void TScriptObjectCollection::TraceFinished() {
    // A second call does nothing, so a script ended from several places is traced as finished
    // once.
    if (State == kScriptRunning) {
        State = kScriptFinished;
        DoTrace("*Script finished*");
    }
}

void TScriptObjectCollection::ReportError(TScriptBaseObject& object, const std::string& operation,
                                          const std::string& text) {
    ReportScriptError(operation,
                      formatText("ScriptObject %s of type %s signalled an error condition (%s)",
                                 object.Name().c_str(), object.ClassName().c_str(), text.c_str()));
}

void TScriptObjectCollection::ReportScriptError(const std::string& operation,
                                                const std::string& message) {
    // Stored before SetErrorCode, so that an error handler reads the operation and text of this
    // error and not of the one before.
    LastErrorMessage = message;
    LastErrorOperation = operation;
    SetErrorCode(1);
    std::vector<std::string> lines;
    Dump(lines);
    for (const std::string& line : lines) {
        DoTrace("  " + line);
    }
}

void TScriptObjectCollection::Dump(std::vector<std::string>& lines) const {
    lines.clear();
    lines.push_back("---SCRIPT " + ScriptStateName(State) + "---");
    const std::pair<const char*, const std::vector<std::unique_ptr<TScriptBaseObject>>*> parts[] = {
        {"---ACTIONS---", &Actions},
        {"---TIMERS---", &Timers},
        {"---STATECHANGES---", &StateChanges},
        {"---FUNCRESULTS---", &FuncResults}};
    bool first = true;
    for (const auto& [heading, list] : parts) {
        // A blank line separates the parts, with none before the first.
        if (!first) {
            lines.emplace_back();
        }
        first = false;
        lines.emplace_back(heading);
        for (const auto& object : *list) {
            lines.push_back(object->DumpLine());
        }
    }
}

void TScriptObjectCollection::executeSuccessor(const std::string& name, Millis now) {
    TScriptBaseObject* successor = FindObject(name);
    if (successor == nullptr) {
        return;
    }
    // Neither the prerequisite nor the current state is looked at, which is how a step with the
    // prerequisite "-" gets to run. If it fails at once, its own error successor follows within
    // the same call.
    successor->Execute(now);
    if (successor->State == kScriptObjectFinishedError) {
        RunErrorSuccessor(*successor, now);
    }
}

void TScriptObjectCollection::RunTimeoutSuccessor(TScriptBaseObject& object, Millis now) {
    // The word "continue" has no special meaning here: it is looked up like any other name, and
    // nothing happens if no object has it.
    if (!object.TimeoutSuccessor.empty()) {
        executeSuccessor(object.TimeoutSuccessor, now);
    }
}

void TScriptObjectCollection::RunErrorSuccessor(TScriptBaseObject& object, Millis now) {
    const std::string& next = object.ErrorSuccessor;
    if (next.empty() || next == "-") {
        return;
    }
    if (next == "continue") {
        // The graph goes on as if the failed step had completed.
        TScriptBaseObject* target = FindObject(object.ContinueTarget);
        // A target that has already ended keeps its result. When "003:PlayAnnouncement" fails,
        // this finishes 003a, and 003b then becomes ready through its prerequisite.
        if (target != nullptr && (target->State == kScriptObjectWaitForExecution ||
                                  target->State == kScriptObjectRunning)) {
            target->SetState(kScriptObjectFinishedOk);
        }
        return;
    }
    executeSuccessor(next, now);
}

}  // namespace korvane
