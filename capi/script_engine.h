// TScriptEngine: runs a script of one call line. It is polled from the CAPI timer and fed
// the line's state changes and the ends of its requests; it has no thread of its own and
// holds no scripts (each line keeps its own).
//
// Every entry point takes the script by shared pointer and holds it for the whole call:
// an action may call the CAPI layer, which may end the line and drop the line's script
// before the action returns; the script is freed only once the engine is done with it.
#pragma once

#include <cstdint>
#include <memory>

#include "capi/script_objects.h"

namespace korvane {

class TScriptEngine {
  public:
    explicit TScriptEngine(TComponent* owner = nullptr) : Owner(owner) {}

    // One pass (repeated while objects were skipped): starts the objects whose prerequisite
    // has finished, checks the running ones, and finishes the script when nothing is left
    // pending. Only for a running script.
    void Run(std::shared_ptr<TScriptObjectCollection> script, Millis now);
    void LineStateChanged(std::shared_ptr<TScriptObjectCollection> script, std::uint8_t lineState,
                          std::uint8_t callKind);
    void FunctionFinished(std::shared_ptr<TScriptObjectCollection> script, std::uint32_t kind,
                          bool failed);
    void FinishScript(TScriptObjectCollection& script) { script.TraceFinished(); }

    TComponent* Owner;
};

}  // namespace korvane
