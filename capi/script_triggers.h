// The triggers of a script: they wait for a time, for a line state, or for the end of a
// request (a file played, a recording stopped).
#pragma once

#include <cstdint>

#include "capi/script_objects.h"

namespace korvane {

class TScriptTriggerBaseObject : public TScriptBaseObject {
  public:
    using TScriptBaseObject::TScriptBaseObject;
};

// Finishes once Seconds have passed since it started; never times out.
class TScriptTriggerWait : public TScriptTriggerBaseObject {
  public:
    using TScriptTriggerBaseObject::TScriptTriggerBaseObject;
    void Execute(Millis now) override;
    void Poll(Millis now) override;

    Millis WakeTick = 0;
    std::uint32_t Seconds = 0;
};

// Finishes when the line reaches one of LineStates with one of CallKinds.
class TScriptTriggerConnectionState : public TScriptTriggerBaseObject {
  public:
    // How long it waits for the line state before it times out.
    static constexpr Millis kWaitMs = 10000;

    using TScriptTriggerBaseObject::TScriptTriggerBaseObject;
    void Execute(Millis now) override;
    void Check(std::uint8_t lineState, std::uint8_t callKind);

    std::uint32_t LineStates = 0;  // bit n: line state n (0..31)
    std::uint8_t CallKinds = 0;    // bit n: call kind n (0..7)
};

// Finishes when a request of RequestKind ends: successfully, or failed when the request
// failed. A file being played (21) or a recording (22) is waited for without a time-out.
class TScriptTriggerFunctionReturnInfo : public TScriptTriggerBaseObject {
  public:
    using TScriptTriggerBaseObject::TScriptTriggerBaseObject;
    void Execute(Millis now) override;
    void Check(std::uint32_t kind, bool failed);

    std::uint32_t RequestKind = 0;
};

}  // namespace korvane
