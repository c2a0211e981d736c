// The handset hook state as the telephone window sees it, for the daemon's hook log: off the
// hook while a call of either line panel is under way (outgoing, or incoming and answered),
// on the hook otherwise. A changed state goes to the daemon at once; while the hook log is
// on, the daemon also writes the state again every 250 ms.
#include "app/main/frm_main.h"

namespace korvane {

int TfrmMain::CurrentHookState() const {
    TDaemonEngine& engine = daemon_.Engine();
    for (std::uint32_t line : SlotLines) {
        if (!engine.IsValidLine(line)) {
            continue;
        }
        // Busy, and not an incoming call that still rings.
        if (engine.GetLineState(line) != kLineIdle && !engine.GetLine(line).IsIncomingCall()) {
            return static_cast<int>(HookState::OffHook);
        }
    }
    return static_cast<int>(HookState::OnHook);
}

void TfrmMain::ApplyHookStateRule() {
    const int state = CurrentHookState();
    if (state == hookState_) {
        return;
    }
    hookState_ = state;
    // The log is the daemon's: it writes nothing while its option is off.
    if (daemon_.Options().HookLog) {
        daemon_.Options().SetHookState(static_cast<HookState>(state));
    }
}

void TfrmMain::TimerHookStateSaveTimer() {
    daemon_.Options().SaveHookState();
}

}  // namespace korvane
