// The telephone window when the daemon's CAPI engine starts or stops: the hook state begins
// to be logged, the window is zoomed once, the call-control buttons say whether the ISDN
// device supports their supplementary service, the connection view follows the number of
// B channels, and the number box reloads the recent calls.
#include <QAction>
#include <QListWidget>

#include "app/main/frm_main.h"
#include "app/main/glyph_resources.h"
#include "daemon/daemon_messages.h"
#include "foundation/trace.h"

namespace korvane {
namespace {

constexpr std::uint32_t MSG_SERVICE_SUPPORTED = 44187;
constexpr std::uint32_t MSG_SERVICE_NOT_SUPPORTED = 44188;

constexpr int kHookStateSaveInterval = 250;  // ms
// The service mark is small, so that the longest captions still fit beside it.
constexpr QSize kServiceGlyph{12, 12};

struct ServiceButton {
    int command;
    TSupplService service;
};
// Park and unpark are the network's terminal portability.
constexpr ServiceButton kServiceButtons[] = {
    {cmdHold, ssHoldRetrieve},
    {cmdRetrieve, ssHoldRetrieve},
    {cmdSuspend, ssTerminalPortability},
    {cmdResume, ssTerminalPortability},
    {cmdBegin3Pty, ss3PTY},
    {cmdEnd3Pty, ss3PTY},
    {cmdECT, ssECT},
};

}  // namespace

void TfrmMain::CapiStateChanged(bool active, int state) {
    DebugWrite("Capi:SC");
    const bool started = active && state == static_cast<int>(DaemonPhase::StartEnded);
    if (started && daemon_.Options().HookLog) {
        hookState_ = 0;  // the log starts with the state as it is now
        ApplyHookStateRule();
        TimerHookStateSave.start(kHookStateSaveInterval);
    }
    if (started && !zoomed_) {
        const TISDNDaemonProfessionalOptions& options = daemon_.Options();
        if (options.MainWindowZoom == 1) {
            ZoomBy(options.MainWindowZoomFactor);
        } else if (options.MainWindowZoom == 2) {
            ZoomToWorkArea();
        }
    }
    if (state == static_cast<int>(DaemonPhase::StopBegins) ||
        state == static_cast<int>(DaemonPhase::StopEnded)) {
        TimerHookStateSave.stop();
    }
    if (started) {
        ShowSupplementaryServices();
    }
    // A CAPI that was not reachable at the start, or came back, gives the panels its lines.
    if (active && daemon_.CapiStarted()) {
        TakeCallLines();
    }
    if (active) {
        // Two B channels show both calls in the list; one has a single call to show.
        ListBoxConnections->setEnabled(true);
        SetConnectionView(daemon_.MaxCon >= 2 ? 2 : 1);
    } else {
        ListBoxConnections->setEnabled(false);
    }
    UpdateAnsweringMachineMenu();
    UpdateDisplay(GetActiveLineEntry());
    JCBNr->Reload();  // the recent calls as the started daemon has them
    DebugWrite("Capi:SCok");
}

void TfrmMain::ShowSupplementaryServices() {
    TDaemonEngine& engine = daemon_.Engine();
    const std::uint32_t controller = engine.DefaultController();
    if (!engine.Registered() || controller == 0) {
        return;
    }
    for (const ServiceButton& b : kServiceButtons) {
        QPushButton* button = commandButtons_.at(b.command);
        const bool supported = engine.SupplServiceFlag(controller, b.service);
        button->setIcon(GlyphResource(supported ? "BTN_YES2_DOUBLE" : "BTN_NO2_DOUBLE"));
        button->setIconSize(kServiceGlyph * (zoomPercent_ / 100.0));
        button->setToolTip(Text(supported ? MSG_SERVICE_SUPPORTED : MSG_SERVICE_NOT_SUPPORTED));
        button->setProperty("ServiceSupported", supported);
    }
}

}  // namespace korvane
