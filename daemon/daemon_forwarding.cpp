// Call forwarding in the network asked for by a command record (switches CFA and CFD), and
// the network's answers to forwarding requests, which go to the client windows.
#include "daemon/daemon_messages.h"
#include "daemon/isdn_daemon.h"
#include "foundation/format.h"

namespace korvane {

void TISDNDaemon::ExecuteCallForwarding(const TDaemonCommandOptions& command, bool engineReady) {
    if (command.CfActivate == 0 && command.CfDeactivate == 0) {
        return;
    }
    const char* const what = command.CfActivate != 0 ? "aktivieren" : "deaktivieren";
    if (!engineReady) {
        CapiError(
            formatText("Die Anrufweiterschaltung kann nicht %s werden: CAPI ist nicht "
                       "gestartet (ISDN-Controller und CAPI-Einstellungen pr\xFC"
                       "fen).",
                       what));
        return;
    }
    // The first text is the own number whose calls are forwarded, the second the number they
    // go to; both as the dialling rules write them.
    TCapiPartyNumber servedUser;
    servedUser.Digits = engine_->DialDigits(command.CfText1);
    TCapiPartyNumber forwardedTo;
    forwardedTo.Digits = engine_->DialDigits(command.CfText2);
    const std::uint32_t line = engine_->FindFreeLineOfType(kLineController);
    if (line == 0) {
        CapiError(
            formatText("Die Anrufweiterschaltung kann nicht %s werden: keine freie "
                       "Controller-Leitung (sp\xE4ter erneut versuchen).",
                       what));
        return;
    }
    // A refused request is reported through the engine's error event; the network's answer
    // comes back as a result message.
    std::uint32_t handle = 0;
    if (command.CfActivate != 0) {
        engine_->CFActivate(line, handle, 0, servedUser, forwardedTo, TCapiSubaddress{},
                            command.CfBasicService, command.CfProcedure);
    } else {
        engine_->CFDeactivate(line, handle, 0, servedUser, command.CfBasicService,
                              command.CfProcedure);
    }
}

void TISDNDaemon::BindForwardingResults() {
    const auto sendTo = [this](std::uint32_t msg) {
        return [this, msg](std::uint32_t line, const TCapiSupplServiceRecord& result) {
            // The windows read the copy while the send lasts.
            TCapiSupplServiceRecord copy = result;
            NotifyClients(false, msg, line, reinterpret_cast<platform::LParam>(&copy));
        };
    };
    engine_->OnCFActivateResult = sendTo(WM_DAEMON_CFACTIVATERESULT);
    engine_->OnCFDeactivateResult = sendTo(WM_DAEMON_CFDEACTIVATERESULT);
    engine_->OnCFInterrogateParamsResult = sendTo(WM_DAEMON_CFINTERROGATERESULT);
}

}  // namespace korvane
