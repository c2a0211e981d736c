// TDaemonCapi's trace: the engine's log lines reach the windows' trace as notices of the
// service "CAPI", and the engine is asked to build them only while one can arrive.
#include <utility>

#include "daemon/daemon_engine.h"
#include "daemon/isdn_daemon.h"
#include "foundation/trace.h"

namespace korvane {

namespace {

// The one message of the relay target: trace lines of other threads wait.
constexpr std::uint32_t kQueuedTracesMessage = 0x1402;

}  // namespace

bool TDaemonCapi::ForwardsTrace() const {
    return daemon_ != nullptr && !daemon_->IsDestroying() && !TraceSilence();
}

void TDaemonCapi::DoTrace(const std::string& text) {
    TCapiTop::DoTrace(text);
    if (!ForwardsTrace()) {
        return;
    }
    if (daemon_->Loop().isLoopThread()) {
        daemon_->NotifyTrace(kEngineTraceService, text);
    } else {
        QueueTraceForWindowThread(text);
    }
}

bool TDaemonCapi::TraceWanted() const {
    if (TCapiTop::TraceWanted()) {
        return true;
    }
    if (!ForwardsTrace()) {
        return false;
    }
    // The window list belongs to the window thread; elsewhere the trace switch alone decides.
    return daemon_->Loop().isLoopThread() ? daemon_->TraceNoticesWanted() : DebugEnabled();
}

void TDaemonCapi::QueueTraceForWindowThread(const std::string& text) {
    if (!traceRelay_ || !DebugEnabled()) {
        return;
    }
    bool first = false;
    {
        std::lock_guard guard(queuedTracesLock_);
        first = queuedTraces_.empty();
        queuedTraces_.push_back(text);
    }
    // One wake-up for a run of lines: the relay takes all that wait.
    if (first) {
        platform::postMessage(traceRelay_->handle(), kQueuedTracesMessage);
    }
}

void TDaemonCapi::ForwardQueuedTraces() {
    std::vector<std::string> lines;
    {
        std::lock_guard guard(queuedTracesLock_);
        lines.swap(queuedTraces_);
    }
    // The flag is asked again: it may have been set while the lines waited.
    if (!ForwardsTrace()) {
        return;
    }
    for (const std::string& line : lines) {
        daemon_->NotifyTrace(kEngineTraceService, line);
    }
}

void TDaemonCapi::MakeTraceRelay() {
    if (daemon_ != nullptr) {
        traceRelay_ = std::make_unique<platform::MessageTarget>(
            daemon_->Loop(),
            [this](const platform::Message& message) -> platform::LResult {
                if (message.Msg == kQueuedTracesMessage) {
                    ForwardQueuedTraces();
                }
                return 0;
            },
            "DaemonCapiTraceRelay");
    }
}

}  // namespace korvane
