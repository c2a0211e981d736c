// TCapiScript: the answering machine. While it is switched on, every incoming call asks the
// subclass whether a script runs for it and with which parameter text; the layer builds
// the fixed graph (capi/script_builder.h) and runs it through the script engine, polled
// from the CAPI timer, until the graph ends or the line is disconnected.
//
// Hooks this layer adds, in order: DoScriptError, DoScriptEnabledChanged (the switch, and a
// line's script starting and ending), GetScriptParams.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "capi/answering_machine.h"
#include "capi/script_builder.h"
#include "capi/script_engine.h"

namespace korvane {

class TCapiScript : public TCapiAB {
  public:
    explicit TCapiScript(TComponent* owner = nullptr, Clock& clock = steadyClock());

    // --- hooks of this layer, in slot order ---
    virtual void DoScriptError(TCapiLine& line, const std::string& operation,
                               const std::string& message);
    virtual void DoScriptEnabledChanged(bool enabled);
    // A script started (true) or ended (false) on the line.
    virtual void DoScriptEnabledChanged(std::uint32_t line, bool enabled);
    // Whether a script runs for the call on the line (run, also the result) and its
    // parameter text. The base runs none.
    virtual bool GetScriptParams(std::uint32_t line, bool& run, std::string& text);

    // --- operations ---
    void SetScriptEnabled(bool value);
    bool GetScriptEnabled() const { return ScriptEnabled; }
    bool IsScriptRunning(std::uint32_t line) const;
    void StartScript(std::uint32_t line);
    void StopScript(std::uint32_t line);
    // The line's script, or nullptr.
    std::shared_ptr<const TScriptObjectCreator> Script(std::uint32_t line) const;

    // --- overrides ---
    void DoSyncStateChange(TCapiLine& line, std::uint8_t state) override;
    void DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                            bool failed) override;
    void SyncTimerTick() override;

    TScriptEngine Engine;
    bool ScriptEnabled = false;

  protected:
    ~TCapiScript() override;

  private:
    class Calls;
    std::shared_ptr<TScriptObjectCreator> scriptOf(std::uint32_t line) const;

    std::unique_ptr<Calls> calls_;
    std::array<std::shared_ptr<TScriptObjectCreator>, kMaxLines + 1> scripts_;
};

}  // namespace korvane
