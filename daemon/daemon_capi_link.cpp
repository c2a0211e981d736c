// The call daemon's link to CAPI: a CAPI server that goes away ends the calls up (each
// journaled as its end would be at any clearing), the telephone says so once and keeps
// running, and it registers again at growing intervals until the server is back.
#include <algorithm>

#include "capi/shared_lock/capi_config_file.h"
#include "capi/shared_lock/capi_lock_recovery.h"
#include "daemon/capi_link_texts.h"
#include "daemon/isdn_daemon.h"
#include "foundation/format.h"
#include "foundation/trace.h"
#include "foundation/user_error.h"

namespace korvane {

void TISDNDaemon::CapiConnectionLost(std::uint32_t callsEnded) {
    capiStarted_ = false;
    // The attempts to register again run before the loss is said: a window may hold the
    // message open (a modal box) for as long as its user is away.
    if (active_) {
        reconnect_->Start();
    }
    SetActiveState(phase_, active_);
    CapiError(CapiNetworkGoneText(EnglishTexts(), engine_->Binding().RemoteServer(), callsEnded));
}

bool TISDNDaemon::RegisterCapiAgain() {
    if (phase_ == DaemonPhase::StopBegins || phase_ == DaemonPhase::StopEnded) {
        return true;  // stopping: nothing more to try
    }
    if (!active_) {
        return false;  // the start goes on (a window shows its message): the next time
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
        ReportGivenBackLocks();
        if (!registered) {
            const Millis next =
                std::min(reconnect_->NextDelay() * 2, TCapiReconnect::kLongestDelayMs);
            NotifyTrace("CAPI", formatText("CAPI registration attempt %d failed; the next in %d s",
                                           reconnect_->Attempts(), static_cast<int>(next / 1000)));
            return false;
        }
    }
    for (std::uint32_t line = 1; line <= engine_->LineCount() && line <= kLineCount; ++line) {
        if (!lineData_[line]) {
            lineData_[line] = std::make_unique<TDaemonLineData>(*this, line);
        }
    }
    const bool again = capiRegisteredOnce_;
    CapiRegistered();
    CapiError(CapiReachedText(EnglishTexts(), engine_->Binding().RemoteServer(), again));
    // The windows take the engine's lines and services anew.
    SetActiveState(phase_, active_);
    return true;
}

void TISDNDaemon::CapiNotReachedAtStart() {
    std::string engineText;
    engine_->GetErrorText(engine_->ErrorCode(), engineText);
    if (engine_->Binding().LockProblem()) {
        // Loading the library would hang: nothing to wait for while the lock is stuck, and
        // its text says how to clear it.
        CapiError(engineText);
        throw EDaemonStartReported(engineText);
    }
    TCapiStartFailure failure;
    failure.Status = engine_->ErrorCode();
    failure.ConfigFile = PathForText(capiConfigFile());
    failure.Server = engine_->Binding().RemoteServer();
    if (const auto remote = capiRemoteServer(failure.ConfigFile);
        remote && failure.Server.empty()) {
        // Not asked by the library: the server did not even take a connection.
        failure.Server = remote->Host + ":" + std::to_string(remote->Port);
    }
    // The loader's own words are English: the message names only the file it could not load
    // (the words go to the trace).
    const std::string& loadError = engine_->Binding().LastLoadError();
    if (failure.Status == kCapiStatusLoadFailed) {
        NotifyTrace("CAPI", loadError);
    }
    failure.Detail = failure.Status == kCapiStatusLoadFailed
                         ? PathForText(loadError.substr(0, loadError.find(": ")))
                         : engineText;
    CapiError(CapiNotReachableText(EnglishTexts(), failure));
    reconnect_->Start();
}

void TISDNDaemon::ReportGivenBackLocks() {
    const std::vector<std::string> locks = engine_->TakeGivenBackLocks();
    if (!locks.empty()) {
        CapiError(capiLocksGivenBackText(locks, EnglishTexts()));
    }
}

void TISDNDaemon::CapiRegistered() {
    capiStarted_ = true;
    capiRegisteredOnce_ = true;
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
