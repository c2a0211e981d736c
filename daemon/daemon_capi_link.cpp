// The call daemon's link to CAPI: a CAPI server that goes away ends the calls up (each
// journaled as its end would be at any clearing), the telephone says so once and keeps
// running, and it registers again at growing intervals until the server is back.
#include "daemon/capi_link_texts.h"
#include "daemon/isdn_daemon.h"
#include "foundation/trace.h"

namespace korvane {

void TISDNDaemon::CapiConnectionLost(std::uint32_t callsEnded) {
    capiStarted_ = false;
    CapiError(CapiNetworkGoneText(EnglishTexts(), engine_->Binding().RemoteServer(), callsEnded));
    SetActiveState(phase_, active_);
    if (active_) {
        reconnect_->Start();
    }
}

bool TISDNDaemon::RegisterCapiAgain() {
    if (!active_ || phase_ == DaemonPhase::StopBegins) {
        return true;  // stopping: nothing more to try
    }
    if (!engine_->Registered()) {
        quietCapiErrors_ = true;
        bool registered = false;
        try {
            registered = engine_->Register(MaxCon, MaxBlocks, BlockLen);
        } catch (const std::exception& error) {
            DebugWrite(std::string("CAPI:RegEx! ") + error.what());
        }
        quietCapiErrors_ = false;
        if (!registered) {
            return false;
        }
    }
    for (std::uint32_t line = 1; line <= engine_->LineCount() && line <= kLineCount; ++line) {
        if (!lineData_[line]) {
            lineData_[line] = std::make_unique<TDaemonLineData>(*this, line);
        }
    }
    CapiRegistered();
    CapiError(CapiReachedAgainText(EnglishTexts(), engine_->Binding().RemoteServer()));
    // The windows take the engine's lines and services anew.
    SetActiveState(phase_, active_);
    return true;
}

void TISDNDaemon::CapiRegistered() {
    capiStarted_ = true;
    Controller = engine_->DefaultController();
    for (std::uint32_t line = engine_->LineCount() + 1; line <= kLineCount; ++line) {
        lineData_[line].reset();
    }
    if (audioStarted_) {
        ConnectAudioToLines();
        NotifySoundLine();
    }
}

}  // namespace korvane
