// The telephone window when the desktop session ends: it agrees at once and ends without
// asking, neither about calls still under way nor by hiding itself in the tray.
#include "app/main/frm_main.h"
#include "foundation/trace.h"

namespace korvane {

bool TfrmMain::QueryEndSession() {
    DebugWrite("Main:QES");
    QuitWithoutConfirm = true;
    return true;
}

void TfrmMain::EndSession() {
    DebugWrite("Main:ES");
    QuitWithoutConfirm = true;
    // The close-button option hides the window instead of ending; not at the session's end.
    QuitRequested = true;
}

}  // namespace korvane
