#include "daemon/provider_call.h"

#include "capi/coding/q931.h"
#include "daemon/links/tsp_client.h"

namespace korvane {
namespace {

// The network's cause "user busy" (Q.931 cause 17) as the line keeps it.
bool endedBusy(const TCapiLine& line) {
    return (line.GetReason(kReasonDisconnect) & 0xFF7F) == 0x3411;
}

// The line's call has ended: back to idle, or cleared and about to be.
bool callEnded(const TCapiLine& line) {
    return !line.IsBusy() || line.State == kLineDisconnected;
}

}  // namespace

std::optional<std::uint32_t> providerCallState(const TCapiLine& line) {
    switch (line.State) {
        case kLineIdle:
            if (line.ConnectRequested) {
                return LINECALLSTATE_DIALING;
            }
            return std::nullopt;
        case kLineSetup:
            if (line.MessageType == kQ931Alerting) {
                return LINECALLSTATE_RINGBACK;
            }
            if (line.MessageType == kQ931SetupAcknowledge) {
                return LINECALLSTATE_DIALING;  // the network waits for more digits
            }
            return LINECALLSTATE_PROCEEDING;
        case kLineDConnected:
        case kLineBConnecting:
        case kLineConnected:
            // The exchange's announcement before the answer is no connection to the party.
            if (line.InBandFromExchange()) {
                return line.MessageType == kQ931Alerting ? LINECALLSTATE_RINGBACK
                                                         : LINECALLSTATE_PROCEEDING;
            }
            return LINECALLSTATE_CONNECTED;
        case kLineDisconnected:
        case kLineDisconnecting:
        case kLineDisconnectingB:
            if (line.ConnectTick == 0 && endedBusy(line)) {
                return LINECALLSTATE_BUSY;
            }
            return std::nullopt;  // DISCONNECTED comes with the drop once the call has ended
        default:
            return std::nullopt;  // held, parked, in a conference: still the same call
    }
}

void TProviderCall::Placed(const TCapiLine& line) {
    *this = TProviderCall{};
    line_ = line.LineNumber;
    LineChanged(line);
}

void TProviderCall::Completed(bool connectedAtOnce) {
    if (!Following() || completed_) {
        return;
    }
    completed_ = true;
    if (connectedAtOnce) {
        // Whatever the line went through meanwhile, the application sees it connected.
        connectedAtOnce_ = true;
        pending_.clear();
        last_.reset();
        add(LINECALLSTATE_CONNECTED);
    }
}

void TProviderCall::LineChanged(const TCapiLine& line) {
    if (!Following() || ended_ || line.LineNumber != line_) {
        return;
    }
    if (const auto state = providerCallState(line)) {
        if (!connectedAtOnce_) {
            add(*state);
        }
    }
    ended_ = callEnded(line);
}

void TProviderCall::Forget() {
    *this = TProviderCall{};
}

TProviderCall::TReport TProviderCall::Take() {
    TReport report;
    if (!completed_) {
        return report;
    }
    report.states.swap(pending_);
    report.ended = ended_;
    if (ended_) {
        Forget();
    }
    return report;
}

void TProviderCall::add(std::uint32_t state) {
    if (last_ != state) {
        pending_.push_back(state);
        last_ = state;
    }
}

}  // namespace korvane
