// The objects a script is made of and the collection that holds them: every object has a
// name, names the object that must have finished successfully before it may start (its
// prerequisite), and the objects that take over when it times out or fails. Triggers
// (capi/script_triggers.h) wait for a time, a line state or the end of a request; actions
// (capi/script_actions.h) ask the CAPI layer for something through TScriptCapi.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/component.h"
#include "platform/base/clock.h"

namespace korvane {

// States of one script object.
enum TScriptObjectState : std::uint8_t {
    kScriptObjectWaitForExecution = 0,  // waiting for its prerequisite
    kScriptObjectRunning = 1,
    kScriptObjectFinishedOk = 2,  // releases the objects that name it as prerequisite
    kScriptObjectFinishedError = 3,
    kScriptObjectFinishedTimeout = 4,
    kScriptObjectNoEntryPoint = 5,  // skipped: its prerequisite ended in state 3, 4 or 5
};

// States of a whole script.
enum TScriptState : std::uint8_t {
    kScriptEmpty = 0,
    kScriptPrepared = 1,
    kScriptRunning = 2,
    kScriptFinished = 3,
};

std::string ScriptObjectStateName(std::uint8_t state);
std::string ScriptStateName(std::uint8_t state);

// "No deadline": a running object with it never times out.
inline constexpr Millis kScriptNoDeadline = kInfinite;
// How long a started object may run before it times out, unless its class says otherwise.
inline constexpr Millis kScriptObjectTimeoutMs = 10000;

// What the actions of a script ask of the CAPI layer, on the script's line.
class TScriptCapi {
  public:
    virtual ~TScriptCapi() = default;
    virtual bool AnswerCall(std::uint32_t line, std::uint16_t reject) = 0;
    virtual bool HangUp(std::uint32_t line) = 0;
    virtual bool HardReject(std::uint32_t line) = 0;
    virtual bool SendFile(std::uint32_t line, const std::string& fileName) = 0;
    virtual bool StopRecording(std::uint32_t line) = 0;
    virtual bool StartRecording(std::uint32_t line, const std::string& fileName,
                                int maxSeconds) = 0;
    // The text of the error code that the last refused operation left.
    virtual std::string LastErrorText() = 0;
    virtual std::string RequestKindName(std::uint32_t kind) = 0;
};

class TScriptObjectCollection;

class TScriptBaseObject : public TComponentEx {
  public:
    // The name is the object's Name() (unique within its script).
    explicit TScriptBaseObject(const std::string& name);

    // Starts the object: running, with a deadline kScriptObjectTimeoutMs from now.
    virtual void Execute(Millis now);
    // Called on every timer pass while running (the wait trigger looks at the time).
    virtual void Poll(Millis now);

    // Running past its deadline: state 4 and the time-out successor is run.
    void CheckTimeout(Millis now);
    // State 3 and the error is reported to the script.
    void Fail(const std::string& operation, const std::string& text);
    // Sets the state; every change is traced through the script.
    void SetState(std::uint8_t state);
    bool IsRunning() const { return State == kScriptObjectRunning; }
    // The line of the dump: "\"name\" (state)".
    std::string DumpLine() const;

    std::uint8_t State = kScriptObjectWaitForExecution;
    TScriptObjectCollection* Collection = nullptr;
    Millis Deadline = kScriptNoDeadline;
    std::string Prerequisite;      // empty: none
    std::string TimeoutSuccessor;  // empty: none
    std::string ErrorSuccessor;    // empty or "-": none; "continue": see ContinueTarget
    std::string ContinueTarget;    // marked finished instead when ErrorSuccessor is "continue"
};

class TScriptObjectCollection : public TComponentEx {
  public:
    TScriptObjectCollection(TScriptCapi& capi, Clock& clock);
    ~TScriptObjectCollection() override;

    // Sets the object's collection and appends it to the list of its kind.
    TScriptBaseObject& AddObject(std::unique_ptr<TScriptBaseObject> object);
    template <typename T>
    T& Add(const std::string& name) {
        auto object = std::make_unique<T>(name);
        T& ref = *object;
        AddObject(std::move(object));
        return ref;
    }
    // The first object of that name (exact), searched in Actions, Timers, StateChanges,
    // FuncResults; nullptr for an empty name or when there is none.
    TScriptBaseObject* FindObject(const std::string& name) const;

    // What keeps the graph from being run: a name used twice, or a time-out or error
    // successor chain that leads back to where it started (it would run forever). Empty
    // when the graph is sound.
    std::string CheckGraph() const;

    void TraceStarted();
    void TraceFinished();
    // Stores the message, sets the error code 1 (which fires OnError) and traces the dump.
    virtual void ReportError(TScriptBaseObject& object, const std::string& operation,
                             const std::string& text);
    // A failure of the script as a whole (no object to blame), reported like ReportError.
    void ReportScriptError(const std::string& operation, const std::string& message);
    void Dump(std::vector<std::string>& lines) const;

    // The successors, run at once whatever the successor's state.
    void RunTimeoutSuccessor(TScriptBaseObject& object, Millis now);
    void RunErrorSuccessor(TScriptBaseObject& object, Millis now);

    Clock& clock() const { return clock_; }

    TScriptCapi& CapiObject;
    std::uint8_t State = kScriptEmpty;
    std::vector<std::unique_ptr<TScriptBaseObject>> Actions;
    std::vector<std::unique_ptr<TScriptBaseObject>> Timers;
    std::vector<std::unique_ptr<TScriptBaseObject>> StateChanges;
    std::vector<std::unique_ptr<TScriptBaseObject>> FuncResults;
    std::uint32_t LineNumber = 0;
    std::string LastErrorMessage;
    std::string LastErrorOperation;

  private:
    // Executes a successor; one that fails in turn hands on to its own error successor.
    void executeSuccessor(const std::string& name, Millis now);

    Clock& clock_;
};

}  // namespace korvane
