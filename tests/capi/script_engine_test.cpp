// The script engine on graphs built by hand and on the answering machine's graph, with a
// stand-in for the CAPI layer and a clock moved by hand.
#include "capi/script_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capi/basic.h"
#include "capi/line.h"
#include "capi/script_actions.h"
#include "capi/script_builder.h"
#include "capi/script_triggers.h"

namespace korvane::test {
namespace {

// Logs every call ("AnswerCall;SendFile a.wav;...") and refuses what it is told to.
class FakeScriptCapi : public TScriptCapi {
  public:
    // Entries are joined with ";" in call order and refused calls are logged too, so comparing
    // this one string checks which operations ran, with what arguments and in what sequence.
    std::string calls;
    // SendFile is looked up together with its file name, so one file can fail while another plays.
    // The other operations are looked up by their bare name, whatever their arguments.
    std::map<std::string, std::string> refuse;  // operation -> error text
    // Runs inside HangUp, so a test can change or drop the script while the engine is still
    // working on it.
    std::function<void()> onHangUp;

    // The log shows a reject value only when it is not 0: reject 3 would log "AnswerCall 3", while
    // the refusal key stays "AnswerCall".
    bool AnswerCall(std::uint32_t, std::uint16_t reject) override {
        return log("AnswerCall" + (reject != 0 ? " " + std::to_string(reject) : ""), "AnswerCall");
    }
    bool HangUp(std::uint32_t) override {
        // The result is taken before the callback runs, so nothing the callback does can change
        // what the engine gets back.
        const bool ok = log("HangUp", "HangUp");
        if (onHangUp) {
            onHangUp();
        }
        return ok;
    }
    bool HardReject(std::uint32_t) override { return log("HardReject", "HardReject"); }
    bool SendFile(std::uint32_t, const std::string& file) override {
        return log("SendFile " + file, "SendFile " + file);
    }
    bool StopRecording(std::uint32_t) override { return log("StopRecording", "StopRecording"); }
    bool StartRecording(std::uint32_t, const std::string& file, int seconds) override {
        // The file and the length go into the log but not into the key, so a single entry
        // "StartRecording" refuses every recording.
        return log("StartRecording " + file + " " + std::to_string(seconds), "StartRecording");
    }
    // A later success does not clear the text: it stays that of the latest refusal and is empty
    // until the first one.
    std::string LastErrorText() override { return lastError_; }
    std::string RequestKindName(std::uint32_t kind) override {
        return kind == fnWriteFile ? "fnWriteFile" : "kind " + std::to_string(kind);
    }

  private:
    // Writes the entry first and looks for a refusal afterwards. A matching key must be equal in
    // full, and its text becomes the last error, which the engine can then put into its own
    // message.
    bool log(const std::string& entry, const std::string& key) {
        calls += (calls.empty() ? "" : ";") + entry;
        const auto refused = refuse.find(key);
        if (refused == refuse.end()) {
            return true;
        }
        lastError_ = refused->second;
        return false;
    }
    std::string lastError_;
};

// A script with its stand-in, its clock and what it traced and reported.
struct Rig {
    // Offset 0 of a test is clock time 100000 unless the test passes another start, as the one on
    // long deadlines does.
    explicit Rig(Millis start = 100000) : clock(start) {
        script = std::make_shared<TScriptObjectCreator>(capi, clock);
        script->LineNumber = 1;
        script->OnTrace = [this](TComponent*, const std::string& line) { traces.push_back(line); };
        // The operation and message are read back through the script member, so an error can be
        // recorded only while that pointer is still set.
        script->OnError = [this](TComponent*, std::int32_t) {
            errors.push_back(script->LastErrorOperation + ": " + script->LastErrorMessage);
        };
    }
    // Puts a graph built by hand into the prepared state, from which the engine can run it.
    // BuildScript sets this state itself, so tests that use it call only TraceStarted.
    void start() {
        script->State = kScriptPrepared;
        script->TraceStarted();
    }
    // The offset counts from the rig's base and not from the previous pass: runAt(1001) after
    // runAt(1000) moves the clock by 1 ms, and a smaller offset would set it back.
    void runAt(Millis offset) {
        clock.set(base + offset);
        engine.Run(script, clock.nowMs());
    }
    // An unknown name gives "missing" instead of a null access, so a misspelt name in a test shows
    // up as an ordinary mismatch.
    std::string state(const std::string& name) const {
        const TScriptBaseObject* object = script->FindObject(name);
        return object != nullptr ? ScriptObjectStateName(object->State) : "missing";
    }
    // Lists the objects kind by kind and, within a kind, in the order they were added. The
    // expected lists of the graph tests depend on this order.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto* list :
             {&script->Actions, &script->Timers, &script->StateChanges, &script->FuncResults}) {
            for (const auto& object : *list) {
                all.push_back(object->Name());
            }
        }
        return all;
    }

    // The script is constructed with references to the fake layer and the clock, so both are
    // declared before it: they exist when it is created and are destroyed after it.
    FakeScriptCapi capi;
    ManualClock clock;
    // Initialised from the clock, so it has to stay declared after it.
    Millis base = clock.nowMs();
    TScriptEngine engine;
    std::shared_ptr<TScriptObjectCreator> script;
    std::vector<std::string> traces;
    std::vector<std::string> errors;
};

// wait 1 s -> answer -> connected -> play -> played, with 999:HangUp as the way out.
void buildSmallGraph(TScriptObjectCollection& s) {
    s.Add<TScriptTriggerWait>("wait").Seconds = 1;
    auto& answer = s.Add<TScriptActionAnswerCall>("answer");
    answer.Prerequisite = "wait";
    // Both ways of failing lead to the hang-up. A successor starts its target directly, whatever
    // the target's own prerequisite says.
    answer.ErrorSuccessor = answer.TimeoutSuccessor = "999:HangUp";
    auto& connected = s.Add<TScriptTriggerConnectionState>("connected");
    connected.Prerequisite = "answer";
    connected.TimeoutSuccessor = "999:HangUp";
    // States and call kinds are bit masks: the trigger accepts a line state whose bit is set here.
    // Bit 0 of CallKinds matches the call kind 0 that feed passes with each line state.
    connected.LineStates = 1u << kLineConnected;
    connected.CallKinds = 1u << 0;
    auto& play = s.Add<TScriptActionPlayWaveFile>("play");
    play.Prerequisite = "connected";
    play.FileName = "a.wav";
    // "continue" is not an object name. It sends a failed play on to ContinueTarget, so "played"
    // ends as FinishedOk although no file was sent and no request will ever finish.
    play.ErrorSuccessor = "continue";
    play.ContinueTarget = "played";
    auto& played = s.Add<TScriptTriggerFunctionReturnInfo>("played");
    played.Prerequisite = "play";
    played.RequestKind = fnWriteFile;
    // No object is called "-", so this action can start only as a successor. While it waits, the
    // script stays Running even when all else has ended.
    s.Add<TScriptActionHangUp>("999:HangUp").Prerequisite = "-";
}

// Events fed to a script: a timer pass at a time, a line state, the end of a request.
struct Event {
    enum Kind { kRun, kLineState, kFinished } kind;
    Millis at = 0;
    // Holds the line state for kLineState and the request kind for kFinished; a timer pass leaves
    // it at 0.
    std::uint32_t value = 0;
    bool failed = false;
};
// Only builds an event. The clock moves later, when feed hands the offset to the rig's own runAt.
Event runAt(Millis at) {
    return {Event::kRun, at};
}
Event lineState(std::uint8_t state) {
    return {Event::kLineState, 0, state};
}
Event finished(std::uint32_t kind, bool failed = false) {
    return {Event::kFinished, 0, kind, failed};
}

// Plays the events in order. Only a timer pass moves the clock or calls Run; line states and
// finished requests reach the engine at the time of the last pass.
void feed(Rig& rig, const std::vector<Event>& events) {
    for (const Event& e : events) {
        switch (e.kind) {
            case Event::kRun:
                rig.runAt(e.at);
                break;
            case Event::kLineState:
                rig.engine.LineStateChanged(rig.script, static_cast<std::uint8_t>(e.value), 0);
                break;
            case Event::kFinished:
                rig.engine.FunctionFinished(rig.script, e.value, e.failed);
                break;
        }
    }
}

TEST(ScriptEngine, GraphsRunTheirCourse) {
    // Each case gets a fresh rig, and objects it does not list in states are not checked.
    struct Case {
        const char* name;
        std::map<std::string, std::string> refuse;
        std::vector<Event> events;
        const char* calls;
        std::map<std::string, std::string> states;
        std::uint8_t scriptState;
        std::size_t errors;
    };
    // Time limits must be exceeded, not just reached. The 1 s wait begins at 0, still runs at 1000
    // and ends at 1001, where the same pass answers and starts "connected". Its 10 s then run from
    // 1001: 11001 is still in time, 11002 times out and hangs up, and the pass at 11003 marks
    // "play" and "played" as NoEntryPoint. With every object ended, the script is Finished.
    const Case cases[] = {
        {"success path",
         {},
         {runAt(0), runAt(1001), lineState(kLineConnected), runAt(2000), finished(fnWriteFile),
          runAt(3000)},
         "AnswerCall;SendFile a.wav",
         {{"played", "FinishedOk"}, {"999:HangUp", "WaitForExecution"}},
         kScriptRunning,  // 999:HangUp never starts by itself
         0},
        {"the wait ends only after its time",
         {},
         {runAt(0), runAt(1000)},
         "",
         {{"wait", "Running"}, {"answer", "WaitForExecution"}},
         kScriptRunning,
         0},
        {"no connection: the time-out successor hangs up",
         {},
         {runAt(0), runAt(1001), runAt(11001), runAt(11002), runAt(11003)},
         "AnswerCall;HangUp",
         {{"connected", "FinishedTimeout"},
          {"play", "NoEntryPoint"},
          {"played", "NoEntryPoint"},
          {"999:HangUp", "FinishedOk"}},
         kScriptFinished,
         0},
        {"a refused answer: the error successor hangs up",
         {{"AnswerCall", "line busy"}},
         {runAt(0), runAt(1001)},
         "AnswerCall;HangUp",
         {{"answer", "FinishedError"}, {"connected", "NoEntryPoint"}, {"999:HangUp", "FinishedOk"}},
         kScriptFinished,
         1},
        {"a file that cannot be played continues at its trigger",
         {{"SendFile a.wav", "File not found"}},
         {runAt(0), runAt(1001), lineState(kLineConnected), runAt(1500)},
         "AnswerCall;SendFile a.wav",
         {{"play", "FinishedError"}, {"played", "FinishedOk"}},
         kScriptRunning,
         1},
        {"a failed request fails its trigger",
         {},
         {runAt(0), runAt(1001), lineState(kLineConnected), runAt(1500),
          finished(fnWriteFile, true), runAt(1600)},
         "AnswerCall;SendFile a.wav",
         {{"played", "FinishedError"}},
         kScriptRunning,
         1},
        {"another request kind leaves the trigger running, the file never times out",
         {},
         {runAt(0), runAt(1001), lineState(kLineConnected), runAt(1500), finished(fnTapeDataStart),
          runAt(500000)},
         "AnswerCall;SendFile a.wav",
         {{"played", "Running"}},
         kScriptRunning,
         0},
        {"a line state of another kind is not the connection",
         {},
         {runAt(0), runAt(1001), lineState(kLineDConnected), runAt(1500)},
         "AnswerCall",
         {{"connected", "Running"}},
         kScriptRunning,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.capi.refuse = c.refuse;
        buildSmallGraph(*rig.script);
        // An empty text means a sound graph. The check comes before the run, so a mistake in the
        // graph itself is not taken for one in the engine.
        ASSERT_EQ(rig.script->CheckGraph(), "");
        rig.start();
        feed(rig, c.events);
        EXPECT_EQ(rig.capi.calls, c.calls);
        for (const auto& [name, want] : c.states) {
            EXPECT_EQ(rig.state(name), want) << name;
        }
        // Compared as names, so a failure prints the state's name rather than a raw byte.
        EXPECT_EQ(ScriptStateName(rig.script->State), ScriptStateName(c.scriptState));
        // Time-outs and skipped objects are not errors: only a refused call or a failed request
        // adds to this count.
        EXPECT_EQ(rig.errors.size(), c.errors);
    }
}

TEST(ScriptEngine, AnErrorNamesTheObjectItsClassAndTheLayersTextAndDumpsTheScript) {
    Rig rig;
    rig.capi.refuse = {{"SendFile a.wav", "Error in SendFile \"a.wav\": File not found"}};
    buildSmallGraph(*rig.script);
    // The refusal text is already a full sentence of the layer. The engine has to carry it
    // unchanged, in brackets, inside its own message.
    rig.start();
    feed(rig, {runAt(0), runAt(1001), lineState(kLineConnected), runAt(1500)});
    ASSERT_EQ(rig.errors.size(), 1u);
    // The literal is split after \xFC because a hex escape takes in every hex digit that follows,
    // and the "b" of the next part is one. The part before the colon is the operation, the rest
    // the message.
    EXPECT_EQ(rig.errors[0],
              "Datei \xFC"
              "bertragen: ScriptObject play of type TScriptActionPlayWaveFile signalled an error "
              "condition (Error in SendFile \"a.wav\": File not found)");
    // The later searches start from this header, so they match lines traced in the dump or after
    // it and not earlier ones.
    const auto dumped = std::find(rig.traces.begin(), rig.traces.end(), "  ---SCRIPT Running---");
    ASSERT_NE(dumped, rig.traces.end());
    // The dump shows the failing object already in its final state, so the state has to be set
    // before the script is dumped.
    EXPECT_NE(std::find(dumped, rig.traces.end(), "  \"play\" (FinishedError)"), rig.traces.end());
    EXPECT_NE(std::find(dumped, rig.traces.end(), "  ---FUNCRESULTS---"), rig.traces.end());
}

TEST(ScriptEngine, APrerequisiteThatNamesNoObjectKeepsTheScriptFromFinishing) {
    Rig rig;
    // An unknown prerequisite is treated as one that has not ended yet, not as one that was
    // skipped. The action therefore keeps waiting and is not marked NoEntryPoint.
    rig.script->Add<TScriptActionHangUp>("orphan").Prerequisite = "no such object";
    rig.script->Add<TScriptTriggerWait>("wait").Seconds = 0;
    rig.start();
    rig.runAt(0);
    // The second pass, well after the 0 s wait, gives the script every chance to finish; only the
    // orphan keeps it running.
    rig.runAt(5000);
    EXPECT_EQ(rig.state("orphan"), "WaitForExecution");
    EXPECT_EQ(rig.state("wait"), "FinishedOk");
    EXPECT_EQ(rig.script->State, kScriptRunning);
}

TEST(ScriptEngine, SkippedObjectsPassTheSkipOnWithinOneRun) {
    Rig rig;
    auto& first = rig.script->Add<TScriptTriggerFunctionReturnInfo>("first");
    first.RequestKind = fnHold;  // kinds other than 21 and 22 time out after 10 s
    // Listed before the objects they wait for: only the repeat reaches them in one Run.
    rig.script->Add<TScriptActionHangUp>("third").Prerequisite = "second";
    // "second" waits for "first" to end well, and "first" has no time-out successor, so the
    // time-out leaves no way into either action.
    rig.script->Add<TScriptActionHangUp>("second").Prerequisite = "first";
    rig.start();
    rig.runAt(0);
    // Exactly 10 s after the start the limit is reached but not exceeded, so the trigger still
    // runs; 1 ms later it times out.
    rig.runAt(10000);
    EXPECT_EQ(rig.state("first"), "Running");
    rig.runAt(10001);
    EXPECT_EQ(rig.state("first"), "FinishedTimeout");
    // The pass that times out "first" does not yet skip what depends on it. The next pass does,
    // and it carries the skip through to "third" as well.
    EXPECT_EQ(rig.state("second"), "WaitForExecution");
    rig.runAt(10002);
    EXPECT_EQ(rig.state("second"), "NoEntryPoint");
    EXPECT_EQ(rig.state("third"), "NoEntryPoint");
    EXPECT_EQ(rig.script->State, kScriptFinished);
    // Skipped actions never reach the CAPI layer, so no hang-up is logged.
    EXPECT_EQ(rig.capi.calls, "");
    EXPECT_NE(std::find(rig.traces.begin(), rig.traces.end(), "*Script finished*"),
              rig.traces.end());
}

// Deadlines are whole milliseconds of the monotonic clock: a deadline beyond 2^32 ms is not
// taken for one long past.
TEST(ScriptEngine, DeadlinesBeyondThirtyTwoBitsDoNotWrap) {
    // The first start lies 3 s below 2^32 ms. The 5 s wait then ends at 4294969295, which cut to
    // 32 bits would be 1999 and look long past at the very first pass. The second start does the
    // same 500 ms below the next multiple of 2^32.
    for (const Millis start : {Millis{0xFFFFFFFFull - 3000}, Millis{0x1FFFFFFFFull - 500}}) {
        SCOPED_TRACE(start);
        Rig rig(start);
        auto& connected = rig.script->Add<TScriptTriggerConnectionState>("connected");
        connected.LineStates = 1u << kLineConnected;
        connected.CallKinds = 1;
        connected.TimeoutSuccessor = "hang up";
        rig.script->Add<TScriptActionHangUp>("hang up").Prerequisite = "-";
        auto& wait = rig.script->Add<TScriptTriggerWait>("wait");
        wait.Seconds = 5;
        rig.start();
        // Neither trigger names a prerequisite, so this pass starts both and both time limits
        // count from offset 0.
        rig.runAt(0);
        // In both rounds the clock has by now crossed the 32-bit boundary while the two deadlines
        // are still ahead.
        rig.runAt(4000);
        EXPECT_EQ(rig.state("connected"), "Running");
        EXPECT_EQ(rig.state("wait"), "Running");
        rig.runAt(5001);
        EXPECT_EQ(rig.state("wait"), "FinishedOk");
        rig.runAt(10000);
        EXPECT_EQ(rig.state("connected"), "Running");
        rig.runAt(10001);
        EXPECT_EQ(rig.state("connected"), "FinishedTimeout");
        // The time-out successor runs in the same pass that detects the time-out, so no further
        // pass is needed here.
        EXPECT_EQ(rig.capi.calls, "HangUp");
    }
}

TEST(ScriptEngine, GraphsThatCannotRunAreRefusedWhenBuilt) {
    struct Case {
        const char* name;
        std::function<void(TScriptObjectCollection&)> build;
        // A part of the expected report, not all of it, so its wording may change around the chain
        // or phrase given here.
        const char* fault;  // empty: sound
    };
    const Case cases[] = {
        {"error successor of itself",
         [](TScriptObjectCollection& s) { s.Add<TScriptActionHangUp>("a").ErrorSuccessor = "a"; },
         "\"a\" -> \"a\""},
        {"error and time-out successors in a ring",
         [](TScriptObjectCollection& s) {
             // The ring closes only if error and time-out successors are followed as one set of
             // links: a and c lead on by error, b by time-out.
             s.Add<TScriptActionHangUp>("a").ErrorSuccessor = "b";
             s.Add<TScriptTriggerFunctionReturnInfo>("b").TimeoutSuccessor = "c";
             s.Add<TScriptActionAnswerCall>("c").ErrorSuccessor = "a";
         },
         "\"a\" -> \"b\" -> \"c\" -> \"a\""},
        {"a name used twice",
         [](TScriptObjectCollection& s) {
             // The two objects are of different kinds, so names have to be unique across the whole
             // script. Prerequisites and successors refer to objects by name alone and could not
             // tell them apart.
             s.Add<TScriptActionHangUp>("a");
             s.Add<TScriptTriggerWait>("a");
         },
         "used twice"},
        {"chains that meet but do not loop",
         [](TScriptObjectCollection& s) {
             // Two chains reach "end". A check that took every object met a second time for a loop
             // would wrongly refuse this graph.
             s.Add<TScriptActionHangUp>("a").ErrorSuccessor = "end";
             s.Add<TScriptActionHangUp>("b").ErrorSuccessor = "end";
             s.Add<TScriptActionHangUp>("end").ErrorSuccessor = "-";
             auto& play = s.Add<TScriptActionPlayWaveFile>("play");
             play.ErrorSuccessor = "continue";
             // The target is the action itself, yet this is no ring: "continue" ends the target
             // instead of starting it as a successor.
             play.ContinueTarget = "play";
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.build(*rig.script);
        const std::string fault = rig.script->CheckGraph();
        // A sound graph needs its own exact comparison, because searching for an empty text
        // succeeds in any string and would let every fault through.
        if (std::string(c.fault).empty()) {
            EXPECT_EQ(fault, "");
        } else {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        }
    }
}

// The hang-up of an action ends the line, and the line drops its script, while the engine
// is still inside the script: it must stay alive until the engine has returned.
TEST(ScriptEngine, AScriptDroppedByItsOwnCallbackLivesUntilTheEngineReturns) {
    Rig rig;
    rig.script->Add<TScriptActionHangUp>("hang up");
    rig.script->Add<TScriptActionHangUp>("after").Prerequisite = "hang up";
    rig.start();
    // A weak pointer sees when the script is destroyed without keeping it alive itself.
    std::weak_ptr<TScriptObjectCreator> watch = rig.script;
    rig.capi.onHangUp = [&] {
        // Ending the script comes before dropping it: after the reset, rig.script is null and can
        // no longer be passed on.
        rig.engine.FinishScript(*rig.script);
        rig.script.reset();  // the line's only reference goes
    };
    // The callback empties rig.script in the middle of this call, so the engine has to hold a
    // reference of its own until it is done.
    rig.engine.Run(rig.script, rig.clock.nowMs());
    // Expired means that the engine let go of its reference on return and that nothing else still
    // owns the script. From here on the test may only look at the fake layer.
    EXPECT_TRUE(watch.expired());
    // The finished script ran nothing after the hang-up that ended it.
    EXPECT_EQ(rig.capi.calls, "HangUp");
}

// --- the answering machine's graph ----------------------------------------------------------

TEST(AnsweringMachineGraph, TheParametersShapeTheGraph) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    // The order is that of the rig's names(): actions, timers, state triggers, then function
    // results. The numbers in the names follow the course of the call and so do not ascend here.
    const std::vector<std::string> full = {"002:AnswerCall",
                                           "003:PlayAnnouncement",
                                           "003b:PlayBeep",
                                           "004:StartRecording",
                                           "007:HangUp",
                                           "999:HangUp",
                                           "001:TriggerWait",
                                           "006:TriggerWaitBeforeHangup",
                                           "002a:TriggerStateConnected",
                                           "003a:TriggerAnnouncementPlayed",
                                           "003c:TriggerBeepPlayed",
                                           "004b:TriggerRecordingStopped"};
    // Parameters shape the graph by leaving out or adding objects: a hard reject needs no
    // connection, AnnouncementOnly drops beep and recording, and a closing announcement adds its
    // own wait, play action and trigger.
    const Case cases[] = {
        {"", full},
        {"\"HardReject=1\"", {"002:HardReject", "999:HangUp", "001:TriggerWait"}},
        {"\"AnnouncementOnly=1\"",
         {"002:AnswerCall", "003:PlayAnnouncement", "007:HangUp", "999:HangUp", "001:TriggerWait",
          "006:TriggerWaitBeforeHangup", "002a:TriggerStateConnected",
          "003a:TriggerAnnouncementPlayed"}},
        {"BeforeHangUpAnnouncementFile=bye.wav",
         {"002:AnswerCall", "003:PlayAnnouncement", "003b:PlayBeep", "004:StartRecording",
          "005b:PlayAfterRecordingAnnouncement", "007:HangUp", "999:HangUp", "001:TriggerWait",
          "005a:TriggerWaitBeforeLastAnnouncement", "006:TriggerWaitBeforeHangup",
          "002a:TriggerStateConnected", "003a:TriggerAnnouncementPlayed", "003c:TriggerBeepPlayed",
          "004b:TriggerRecordingStopped", "005c:TriggerAfterRecordingAnnouncementPlayed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rig rig;
        ASSERT_TRUE(rig.script->BuildScript(c.text));
        EXPECT_EQ(rig.names(), c.names);
        // BuildScript leaves the script ready to run, so no separate step to the prepared state is
        // needed.
        EXPECT_EQ(rig.script->State, kScriptPrepared);
    }
}

TEST(AnsweringMachineGraph, AnEmptyTextTracesEachDefaultItTakes) {
    Rig rig;
    ASSERT_TRUE(rig.script->BuildScript(""));
    const std::vector<std::string> want = {
        "Param DelayUntilAccept= not set, using default",
        "Param HardReject= not set, using default",
        "Param AnnouncementFile= not set, using default",
        "Param AnnouncementOnly= not set, using default",
        "Param BeepFile= not set, using default",
        "Param RecordingFile= not set, using default",
        "Param MaxRecordTime= not set, using default",
        "Param StartRecordingWithAnnouncement= not set, using default",
        "Param BeforeHangUpAnnouncementFile= not set, using default",
    };
    // The whole trace is compared, so the order in which parameters are read counts, and any extra
    // line during the build fails the test.
    EXPECT_EQ(rig.traces, want);
    auto* wait = dynamic_cast<TScriptTriggerWait*>(rig.script->FindObject("001:TriggerWait"));
    // The cast gives null both for a missing object and for one of another class; the assertion
    // stops the test before the pointer is used.
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->Seconds, 2u);
    auto* record =
        dynamic_cast<TScriptActionStartRecording*>(rig.script->FindObject("004:StartRecording"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->MaxSeconds, 120);
    // Without StartRecordingWithAnnouncement the recording waits for the end of the beep; with it,
    // the recording hangs on the connection instead.
    EXPECT_EQ(record->Prerequisite, "003c:TriggerBeepPlayed");
}

TEST(AnsweringMachineGraph, ValuesReachTheirObjectsAndMalformedNumbersStopTheBuild) {
    struct Case {
        const char* text;
        bool built;
        // This and the next field are checked only for texts that build.
        int maxSeconds;           // of 004:StartRecording
        const char* recordAfter;  // its prerequisite
        const char* error;        // part of the reported error
    };
    // Names match in any letter case, and of two entries the first counts: "MaxRecordTime=7
    // MaxRecordTime=8" gives 7. An empty first entry counts too, so the default 120 wins over the
    // later 7. A switch is on for -3 as it is for 1. 99999999999 is a whole number but does not
    // fit 32 bits, and it is refused instead of being cut short.
    const Case cases[] = {
        {"maxrecordtime=30", true, 30, "003c:TriggerBeepPlayed", ""},
        {"\"MaxRecordTime=0\"", true, 0, "003c:TriggerBeepPlayed", ""},
        {"\"MaxRecordTime=\", MaxRecordTime=7", true, 120, "003c:TriggerBeepPlayed", ""},
        {"MaxRecordTime=7 MaxRecordTime=8", true, 7, "003c:TriggerBeepPlayed", ""},
        {"StartRecordingWithAnnouncement=1", true, 120, "002a:TriggerStateConnected", ""},
        {"StartRecordingWithAnnouncement=-3", true, 120, "002a:TriggerStateConnected", ""},
        {"\"MaxRecordTime=12x\"", false, 0, "", "Param MaxRecordTime=\"12x\" is not a whole"},
        {"DelayUntilAccept=two", false, 0, "", "DelayUntilAccept=\"two\""},
        {"HardReject=yes", false, 0, "", "HardReject=\"yes\""},
        {"MaxRecordTime=99999999999", false, 0, "", "MaxRecordTime=\"99999999999\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rig rig;
        EXPECT_EQ(rig.script->BuildScript(c.text), c.built);
        if (!c.built) {
            // The build stops at the malformed value with a single report, and the script stays
            // Empty, so it is not left half prepared.
            ASSERT_EQ(rig.errors.size(), 1u);
            EXPECT_NE(rig.errors[0].find(c.error), std::string::npos) << rig.errors[0];
            EXPECT_EQ(rig.script->State, kScriptEmpty);
            // A failed build has no recording action to look at, so the checks below would not
            // apply.
            continue;
        }
        EXPECT_TRUE(rig.errors.empty());
        auto* record = dynamic_cast<TScriptActionStartRecording*>(
            rig.script->FindObject("004:StartRecording"));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->MaxSeconds, c.maxSeconds);
        EXPECT_EQ(record->Prerequisite, c.recordAfter);
    }
}

// The answering machine's course of a call against the stand-in: what it asks of the
// CAPI layer, in order, for each set of parameters and each answer of the layer.
TEST(AnsweringMachineGraph, TheCourseOfACall) {
    // With DelayUntilAccept=0 the call is answered within the first two passes, which keeps the
    // passes of each case few.
    const char* const kFull =
        "\"DelayUntilAccept=0\", \"AnnouncementFile=ann.wav\", \"BeepFile=beep.wav\", "
        "\"RecordingFile=rec.wav\", \"MaxRecordTime=60\"";
    // Each event is followed by a timer pass 1.5 s later than the one before (runAt: a
    // pass alone). A graph that
    // ran its course still waits with "999:HangUp" (it starts only as a successor): the
    // line's disconnection ends the script.
    struct Case {
        const char* name;
        std::string text;
        std::map<std::string, std::string> refuse;
        std::vector<Event> events;
        const char* calls;
        std::uint8_t scriptState;
        std::size_t errors;
    };
    // In order: the line connects, the announcement ends, the beep ends, the recording ends.
    // Announcement and beep are both file requests, so each fnWriteFile ends whichever play
    // trigger is running at that moment.
    const std::vector<Event> wholeCall = {lineState(kLineConnected), finished(fnWriteFile),
                                          finished(fnWriteFile), finished(fnTapeDataStart)};
    // The recording action itself asks for StopRecording before StartRecording, so the two appear
    // together although the graph has no object for stopping. An empty file name makes its action
    // pass without calling the layer. The closing announcement needs an extra pass, runAt(0),
    // because a wait comes before it.
    const Case cases[] = {
        {"announcement, beep, recording, hang-up",
         kFull,
         {},
         wholeCall,
         "AnswerCall;SendFile ann.wav;SendFile beep.wav;StopRecording;StartRecording rec.wav "
         "60;HangUp",
         kScriptRunning,
         0},
        {"closing announcement",
         std::string(kFull) + ", BeforeHangUpAnnouncementFile=bye.wav",
         {},
         {lineState(kLineConnected), finished(fnWriteFile), finished(fnWriteFile),
          finished(fnTapeDataStart), runAt(0), finished(fnWriteFile)},
         "AnswerCall;SendFile ann.wav;SendFile beep.wav;StopRecording;StartRecording rec.wav "
         "60;SendFile bye.wav;HangUp",
         kScriptRunning,
         0},
        {"recording from the connection on",
         std::string(kFull) + ", StartRecordingWithAnnouncement=1",
         {},
         wholeCall,
         "AnswerCall;SendFile ann.wav;StopRecording;StartRecording rec.wav 60;SendFile "
         "beep.wav;HangUp",
         kScriptRunning,
         0},
        {"announcement only",
         std::string(kFull) + ", AnnouncementOnly=1",
         {},
         {lineState(kLineConnected), finished(fnWriteFile)},
         "AnswerCall;SendFile ann.wav;HangUp",
         kScriptRunning,
         0},
        {"hard reject",
         "HardReject=1, DelayUntilAccept=0",
         {},
         {},
         "HardReject",
         kScriptRunning,
         0},
        {"empty file names skip their steps without an error",
         "DelayUntilAccept=0",
         {},
         {lineState(kLineConnected)},
         "AnswerCall;HangUp",
         kScriptRunning,
         0},
        {"a missing announcement is reported and the beep follows",
         kFull,
         {{"SendFile ann.wav", "File not found"}},
         {lineState(kLineConnected), finished(fnWriteFile), finished(fnTapeDataStart)},
         "AnswerCall;SendFile ann.wav;SendFile beep.wav;StopRecording;StartRecording rec.wav "
         "60;HangUp",
         kScriptRunning,
         1},
        {"a recording that cannot be made is reported and the call is hung up",
         kFull,
         {{"StartRecording", "cannot create rec.wav"}},
         {lineState(kLineConnected), finished(fnWriteFile), finished(fnWriteFile)},
         "AnswerCall;SendFile ann.wav;SendFile beep.wav;StopRecording;StartRecording rec.wav "
         "60;HangUp",
         kScriptRunning,
         1},
        {"a refused answer hangs up",
         kFull,
         {{"AnswerCall", "refused"}},
         {},
         "AnswerCall;HangUp",
         kScriptFinished,
         1},
        {"no connection within 10 s hangs up",
         kFull,
         {},
         {runAt(0), runAt(0), runAt(0), runAt(0), runAt(0), runAt(0), runAt(0), runAt(0)},
         "AnswerCall;HangUp",
         kScriptFinished,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.capi.refuse = c.refuse;
        ASSERT_TRUE(rig.script->BuildScript(c.text));
        // The state is left alone here because BuildScript has already set it to prepared.
        rig.script->TraceStarted();
        Millis at = 0;
        const auto pass = [&] {
            at += 1500;
            rig.runAt(at);
        };
        // The pass at 1500 starts the 0 s wait. The one at 3000 ends it, answers and starts the
        // connection trigger, which must be running before a line state is fed. Without any
        // connection it times out once 13000 is exceeded, at the pass at 13500.
        pass();
        pass();
        for (const Event& e : c.events) {
            // A kRun event stands only for the pass below. Feeding it would set the clock back to
            // its own offset, here 0.
            if (e.kind != Event::kRun) {
                feed(rig, {e});
            }
            pass();
        }
        // Long enough for every wait of the graph, short of the connection's time-out
        // unless the case waited for it.
        for (int i = 0; i < 4; ++i) {
            pass();
        }
        EXPECT_EQ(rig.capi.calls, c.calls);
        EXPECT_EQ(ScriptStateName(rig.script->State), ScriptStateName(c.scriptState));
        EXPECT_EQ(rig.errors.size(), c.errors);
    }
}

}  // namespace
}  // namespace korvane::test
