// Taking a call over from the answering machine: while the machine's script has answered a
// call on the line, the take-over button stands where the dial button was. Its click stops
// the script, stops what the machine was playing into the call and recording of it, and
// announces the connected call again, so that the sound card takes its audio to the user.
#include "app/main/frm_main.h"

namespace korvane {

bool TfrmMain::CanTakeOverFromAB(std::uint32_t line) const {
    TDaemonEngine& engine = daemon_.Engine();
    return engine.IsValidLine(line) && engine.IsScriptRunning(line) &&
           engine.GetLineState(line) == kLineConnected;
}

void TfrmMain::TakeOverFromAB(std::uint32_t line) {
    TDaemonEngine& engine = daemon_.Engine();
    if (!engine.IsValidLine(line) || !engine.IsScriptRunning(line)) {
        return;
    }
    engine.StopScript(line);
    // The caller now talks to the user: no announcement goes on, and the machine's
    // recording ends with the part the machine took.
    if (engine.IsSendingFile(line)) {
        engine.CancelSendFile(line);
    }
    if (engine.IsRecording(line)) {
        engine.StopRecording(line);
    }
    engine.SetLineState(line, engine.GetLineState(line));
}

}  // namespace korvane
