/*
 * Runs one answering-machine script per line on top of the CAPI layer. An incoming call in setup
 * leads to StartScript, which asks the subclass for the parameter text, builds the graph and puts
 * it in the line's slot. From then on state changes, finished requests and timer ticks go to the
 * engine, whose actions come back to the layer through Calls. A slot is emptied by StopScript or
 * by the tick that finds its script finished, and the hook for starting and ending fires after the
 * slot has changed.
 */
#include "capi/script.h"

#include "foundation/format.h"

namespace korvane {

// What the script's actions ask of this layer, each with the error events held back: a
// refusal is the action's failure, reported once by the script.
class TCapiScript::Calls final : public TScriptCapi {
  public:
    explicit Calls(TCapiScript& capi) : capi_(capi) {}

    bool AnswerCall(std::uint32_t line, std::uint16_t reject) override {
        return quietly([&] { return capi_.AnswerCall(line, reject, 0); });
    }
    bool HangUp(std::uint32_t line) override {
        return quietly([&] { return capi_.HangUp(line, 0); });
    }
    bool HardReject(std::uint32_t line) override {
        return quietly([&] { return capi_.HardReject(line, 0); });
    }
    bool SendFile(std::uint32_t line, const std::string& fileName) override {
        return quietly([&] { return capi_.SendFile(line, fileName); });
    }
    bool StopRecording(std::uint32_t line) override {
        return quietly([&] { return capi_.StopRecording(line); });
    }
    bool StartRecording(std::uint32_t line, const std::string& fileName, int maxSeconds) override {
        return quietly([&] { return capi_.StartRecording(line, fileName, 0, maxSeconds); });
    }
    std::string LastErrorText() override {
        std::string text;
        capi_.GetErrorText(capi_.ErrorCode(), text);
        return text;
    }
    std::string RequestKindName(std::uint32_t kind) override {
        return capi_.GetRequestKindName(kind);
    }

  private:
    template <typename F>
    bool quietly(F call) {
        // If error events were already disabled before the call, they stay disabled after it.
        const bool wasDisabled = capi_.ErrorEventsDisabled();
        capi_.DisableErrorEvents();
        const bool ok = call();
        if (!wasDisabled) {
            capi_.EnableErrorEvents();
        }
        return ok;
    }

    TCapiScript& capi_;
};

TCapiScript::TCapiScript(TComponent* owner, Clock& clock)
    : TCapiAB(owner, clock), Engine(this), calls_(std::make_unique<Calls>(*this)) {}

// Defaulted here because the unique_ptr needs the complete Calls type. The scripts are declared
// after calls_ and so are destroyed before it, as they must be while they refer to it.
TCapiScript::~TCapiScript() = default;

// --- hooks --------------------------------------------------------------------------------------

void TCapiScript::DoScriptError(TCapiLine&, const std::string&, const std::string&) {}

void TCapiScript::DoScriptEnabledChanged(bool) {}

void TCapiScript::DoScriptEnabledChanged(std::uint32_t, bool) {}

bool TCapiScript::GetScriptParams(std::uint32_t, bool& run, std::string&) {
    run = false;
    return false;
}

// --- operations ---------------------------------------------------------------------------------

void TCapiScript::SetScriptEnabled(bool value) {
    // Affects new calls only; a script that is already running is not stopped.
    ScriptEnabled = value;
    DoScriptEnabledChanged(value);
}

// Hands out a shared copy, so the caller's script outlives a StopScript made while it is still in
// use.
std::shared_ptr<TScriptObjectCreator> TCapiScript::scriptOf(std::uint32_t line) const {
    return IsValidLine(line) && line < scripts_.size() ? scripts_[line] : nullptr;
}

std::shared_ptr<const TScriptObjectCreator> TCapiScript::Script(std::uint32_t line) const {
    return scriptOf(line);
}

bool TCapiScript::IsScriptRunning(std::uint32_t line) const {
    return scriptOf(line) != nullptr;
}

void TCapiScript::StartScript(std::uint32_t n) {
    if (!ScriptEnabled || !IsValidLine(n) || n >= scripts_.size()) {
        return;
    }
    if (scripts_[n]) {
        Trace("ScriptEngine Warning: Incoming Call double invocation (ignored)");
        return;
    }
    // The network's recall of a completed call is for the user, not for the machine.
    if (RecallFlag(n)) {
        Trace(formatText("[#%u-ScriptTrace] recall: no answering-machine script", n));
        return;
    }
    bool run = false;
    std::string text;
    // The return value is not used: run alone decides, and it stays false if the subclass leaves
    // it untouched.
    GetScriptParams(n, run, text);
    if (!run) {
        return;
    }
    auto script = std::make_shared<TScriptObjectCreator>(*calls_, clock());
    script->LineNumber = n;
    TScriptObjectCreator* raw = script.get();
    // The script holds these callbacks, so they capture a plain pointer; a shared one would make
    // the script own itself and never be freed. They are set before BuildScript so that what the
    // build traces and reports is not lost.
    script->OnTrace = [this, raw](TComponent*, const std::string& line) {
        Trace(formatText("[#%u-ScriptTrace] %s", raw->LineNumber, line.c_str()));
    };
    script->OnError = [this, raw](TComponent*, std::int32_t) {
        if (IsValidLine(raw->LineNumber)) {
            DoScriptError(GetLine(raw->LineNumber), raw->LastErrorOperation, raw->LastErrorMessage);
        }
    };
    // On failure the local pointer is the last owner, so the script goes and the slot stays empty.
    if (!script->BuildScript(text)) {
        return;
    }
    script->TraceStarted();
    // Stored before the hook, so IsScriptRunning already answers true inside it.
    scripts_[n] = std::move(script);
    DoScriptEnabledChanged(n, true);
}

void TCapiScript::StopScript(std::uint32_t n) {
    std::shared_ptr<TScriptObjectCreator> script = scriptOf(n);
    if (!script) {
        return;
    }
    // Marked finished first: an engine pass further up the stack checks the state before each
    // object and stops there.
    Engine.FinishScript(*script);
    // Freed here unless an engine call further up the stack still holds it.
    scripts_[n].reset();
    DoScriptEnabledChanged(n, false);
}

// --- overrides ----------------------------------------------------------------------------------

void TCapiScript::DoSyncStateChange(TCapiLine& line, std::uint8_t state) {
    TCapiAB::DoSyncStateChange(line, state);
    const std::uint32_t n = line.LineNumber;
    // A running script sees its line even when the machine has been switched off since it
    // started: it is left to end as it would have.
    if (auto script = scriptOf(n)) {
        Engine.LineStateChanged(script, state, GetLineCallKind(n));
    }
    // Comes after the engine was told, so a script started here is not shown the setup state that
    // started it.
    if (ScriptEnabled && state == kLineSetup && line.Outgoing == 0) {
        StartScript(n);
    }
    // Comes last, so a running script still sees the disconnection before it is ended.
    if (state == kLineDisconnected) {
        StopScript(n);
    }
}

void TCapiScript::DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                                     bool failed) {
    TCapiAB::DoFunctionFinished(line, kind, tag, failed);
    if (auto script = scriptOf(line.LineNumber)) {
        Engine.FunctionFinished(script, kind, failed);
    }
}

void TCapiScript::SyncTimerTick() {
    TCapiAB::SyncTimerTick();
    const Millis now = clock().nowMs();
    for (std::uint32_t n = 1; n <= LineCount() && n < scripts_.size(); ++n) {
        auto script = scripts_[n];
        if (!script) {
            continue;
        }
        Engine.Run(script, now);
        // Run may have led to StopScript, which already emptied the slot and fired the hook.
        // Without the comparison the hook would fire twice, or a newer script in the slot would be
        // dropped.
        if (script->State == kScriptFinished && scripts_[n] == script) {
            scripts_[n].reset();
            DoScriptEnabledChanged(n, false);
        }
    }
}

}  // namespace korvane
