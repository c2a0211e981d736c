/*
 * Each trigger's Execute runs the base version first, which marks it running with the default
 * deadline, and only then adjusts that deadline; in the other order the default would win. A wait
 * ends through Poll, the other two through their Check methods, and all of them ignore what
 * arrives while they are not running.
 */
#include "capi/script_triggers.h"

#include "capi/basic.h"
#include "foundation/format.h"

namespace korvane {

void TScriptTriggerWait::Execute(Millis now) {
    TScriptTriggerBaseObject::Execute(now);
    WakeTick = now + static_cast<Millis>(Seconds) * 1000;
    Deadline = kScriptNoDeadline;
}

void TScriptTriggerWait::Poll(Millis now) {
    // Strictly later than WakeTick: started at 5000 with Seconds 2, it finishes at the first poll
    // after 7000, not at 7000 itself.
    if (IsRunning() && now > WakeTick) {
        SetState(kScriptObjectFinishedOk);
    }
}

void TScriptTriggerConnectionState::Execute(Millis now) {
    TScriptTriggerBaseObject::Execute(now);
    Deadline = now + kWaitMs;
}

void TScriptTriggerConnectionState::Check(std::uint8_t lineState, std::uint8_t callKind) {
    // The range tests come before the shifts, since shifting a 32-bit value by 32 or more is
    // undefined. LineStates 6 accepts the states 1 and 2.
    if (IsRunning() && lineState < 32 && (LineStates >> lineState & 1u) != 0 && callKind < 8 &&
        (CallKinds >> callKind & 1u) != 0) {
        SetState(kScriptObjectFinishedOk);
    }
}

void TScriptTriggerFunctionReturnInfo::Execute(Millis now) {
    TScriptTriggerBaseObject::Execute(now);
    if (RequestKind == fnWriteFile || RequestKind == fnTapeDataStart) {
        Deadline = kScriptNoDeadline;
    }
}

void TScriptTriggerFunctionReturnInfo::Check(std::uint32_t kind, bool failed) {
    if (!IsRunning() || kind != RequestKind) {
        return;
    }
    if (!failed) {
        SetState(kScriptObjectFinishedOk);
        return;
    }
    const std::string name =
        Collection != nullptr ? Collection->CapiObject.RequestKindName(kind) : std::to_string(kind);
    Fail("Ereignis", formatText("%s failed", name.c_str()));
}

}  // namespace korvane
