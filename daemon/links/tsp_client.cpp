/*
 * Keeps a connection to the provider's server window and carries call requests and call states
 * over it as copy-data records. Outgoing records pass through sendTo, apart from the line-state
 * notice; incoming ones reach OnTransmit, which updates the state, calls the matching event and
 * returns the answer. The shared state is window_, needed for sending and receiving,
 * serverWindow_, whose being non-empty means connected, and callActive_. Open must come first,
 * since the other operations fail without the window. Traced operations start with enter and end
 * with leave, which records the result.
 */
#include "daemon/links/tsp_client.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace korvane {
namespace {

// SetCallState lets only these states through: 16 passes, while 4 is refused before anything is
// sent.
bool isReportedCallState(std::uint32_t state) {
    constexpr std::array<std::uint32_t, 8> states = {
        LINECALLSTATE_IDLE,       LINECALLSTATE_OFFERING,     LINECALLSTATE_DIALING,
        LINECALLSTATE_RINGBACK,   LINECALLSTATE_BUSY,         LINECALLSTATE_CONNECTED,
        LINECALLSTATE_PROCEEDING, LINECALLSTATE_DISCONNECTED,
    };
    return std::find(states.begin(), states.end(), state) != states.end();
}

}  // namespace

TTspClient::TTspClient(TComponent* owner, platform::MessageLoop& loop)
    : TComponentEx(owner), loop_(loop) {}

TTspClient::~TTspClient() {
    Destroying();
    // The window's callback holds this object, so the window goes while the other members still
    // exist.
    window_.reset();
}

std::string TTspClient::GetWindow() const {
    return window_ ? window_->windowClass() : std::string();
}

void TTspClient::enter(const std::string& operation) {
    DoTrace(operation + " - enter");
}

std::int32_t TTspClient::leave(const std::string& operation, std::int32_t result) {
    // The error code is stored before OnError runs. Nested operations report separately: when a
    // disconnect fails inside Close, OnError fires for TTspClient.Disconnect and again for
    // TTspClient.Done.
    SetErrorCode(result);
    DoTrace(operation + " returned " + TspResultName(result));
    if (result != TSPERR_NOERROR && OnError) {
        OnError(operation, result);
    }
    return result;
}

// Reports the current state, not necessarily a change: a failed Connect comes through here too, so
// a handler must cope with repeats.
void TTspClient::connectChanged() {
    if (OnConnectChange) {
        OnConnectChange(IsConnected(), callActive_);
    }
}

void TTspClient::traceData(bool received, const std::string& peer, const TSPMessage& message) {
    DoTrace(std::string(received ? "Data received from server " : "Data sent to server ") + peer);
    DoTrace("  Funktion = " + TspFunctionName(message.Function));
    DoTrace("  dwParam1 = " + std::to_string(static_cast<std::int32_t>(message.dwParam1)));
    DoTrace("  szText   = " + message.szText);
}

std::int32_t TTspClient::Open() {
    const std::string operation = "Init";
    enter(operation);
    if (!window_) {
        try {
            window_ = std::make_unique<platform::CopyDataWindow>(
                TspClientClass, loop_, [this](const platform::CopyDataRequest& request) {
                    return OnTransmit(request.sender, request.dwData, request.data);
                });
        } catch (const platform::ELocalIpcError& e) {
            DoTrace(e.what());
            return leave(operation, TSPERR_SYSTEM_CREATEWND);
        }
        // The result is not passed on: Open succeeds once the window exists, even with no server
        // running, because the server can still connect later by sending TSP_CONNECT. A window
        // that already exists is kept, and no new connect is tried.
        Connect();
    }
    return leave(operation, TSPERR_NOERROR);
}

std::int32_t TTspClient::Close() {
    const std::string operation = "TTspClient.Done";
    enter(operation);
    if (!window_) {
        return leave(operation, TSPERR_ALREADYCONNECTED);
    }
    const std::int32_t result = Disconnect();
    // After a failed disconnect the window stays, so Close can be called again.
    if (result == TSPERR_NOERROR) {
        window_.reset();
    }
    return leave(operation, result);
}

std::int32_t TTspClient::Connect() {
    const std::string operation = "TTspClient.Connect";
    enter(operation);
    if (!window_) {
        return leave(operation, TSPERR_NOTINITIALISED);
    }
    std::int32_t result = TSPERR_NOERROR;
    if (!IsConnected()) {
        if (!platform::findCopyDataWindow(TspServerClass)) {
            result = TSPERR_NOSERVER;
        } else {
            TSPMessage message;
            message.Function = TSP_CONNECT;
            // sendTo waits for the answer, and records arriving meanwhile are served by
            // OnTransmit, which reads this flag. The mark beside it is cleared first, so an
            // earlier attempt cannot spoil this one.
            connecting_ = true;
            serverLeftWhileConnecting_ = false;
            result = sendTo(TspServerClass, message);
            connecting_ = false;
            // The server may accept the connect and still leave before its answer is read. Without
            // this check the program would count itself as connected to a server that has gone.
            if (result == TSPERR_NOERROR && serverLeftWhileConnecting_) {
                DoTrace("the server left before its answer to the connect arrived");
                result = TSPERR_NOSERVER;
            }
            if (result == TSPERR_NOERROR) {
                serverWindow_ = TspServerClass;
            }
        }
    }
    connectChanged();
    return leave(operation, result);
}

std::int32_t TTspClient::Disconnect() {
    const std::string operation = "TTspClient.Disconnect";
    enter(operation);
    if (!window_) {
        return leave(operation, TSPERR_NOTINITIALISED);
    }
    // The call is dropped while serverWindow_ is still set, since DropCall sends only when
    // connected. Its result does not stop the disconnect.
    if (callActive_) {
        DropCall();
    }
    std::int32_t result = TSPERR_NOERROR;
    if (IsConnected()) {
        result = SendCommand(TSP_DISCONNECT, 0, {});
        // If the server refuses or cannot be reached, serverWindow_ stays set and IsConnected()
        // remains true.
        if (result == TSPERR_NOERROR) {
            serverWindow_.clear();
        }
    }
    callActive_ = false;
    connectChanged();
    return leave(operation, result);
}

std::int32_t TTspClient::DropCall() {
    const std::string operation = "TTspClient.DropCall";
    enter(operation);
    std::int32_t result = TSPERR_NOTINITIALISED;
    if (IsConnected() && callActive_) {
        result = SendCommand(TSP_LINESETSTATE, LINECALLSTATE_DISCONNECTED, {});
        // The idle state follows only when the disconnected state was accepted. callActive_ is
        // cleared below in either case.
        if (result == TSPERR_NOERROR) {
            result = SendCommand(TSP_LINESETSTATE, LINECALLSTATE_IDLE, {});
        }
    }
    callActive_ = false;
    connectChanged();
    return leave(operation, result);
}

std::int32_t TTspClient::SetCallState(std::uint32_t state) {
    const std::string operation = "SetCallState";
    enter(operation);
    if (!isReportedCallState(state)) {
        return leave(operation, TSPERR_INVALIDPARAM);
    }
    return leave(operation, SendCommand(TSP_LINESETSTATE, state, {}));
}

std::int32_t TTspClient::SendCommand(std::uint32_t function, std::uint32_t param,
                                     const std::string& text) {
    if (!window_) {
        return TSPERR_NOTINITIALISED;
    }
    // A connect goes to the server window by its class; it is not known as connected yet.
    const std::string target = function == TSP_CONNECT ? TspServerClass : serverWindow_;
    if (target.empty()) {
        return TSPERR_NOSERVER;
    }
    TSPMessage message;
    message.Function = function;
    // A connect carries no parameter, so whatever the caller passed is replaced by 0.
    message.dwParam1 = function == TSP_CONNECT ? 0 : param;
    message.szText = text;
    return sendTo(target, message);
}

std::int32_t TTspClient::SendLineState(std::uint32_t line, std::int32_t callState) {
    if (!window_ || !IsConnected()) {
        return TSPERR_NOSERVER;
    }
    platform::CopyDataRequest request;
    request.sender = TspClientClass;
    request.dwData = kTspLineStateNotice;
    request.data = TSPLineStateNotice{line, callState}.encode();
    const auto answer = platform::sendCopyData(serverWindow_, request);
    // Every failed delivery counts as no server here, whereas sendTo tells a missing window from
    // other failures.
    if (answer.delivered()) {
        return answer.result;
    }
    DoTrace(answer.error);
    return TSPERR_NOSERVER;
}

std::int32_t TTspClient::sendTo(const std::string& target, const TSPMessage& message) {
    TSPMessage sent = message;
    // The text is cut before tracing, so the trace shows what is really sent; one byte stays free
    // for the terminator.
    sent.szText = cutText(message.szText, kTspTextSize - 1);
    traceData(false, target, sent);
    platform::CopyDataRequest request;
    request.sender = TspClientClass;
    request.dwData = kTspCopyDataMagic;
    request.data = sent.encode();
    const auto answer = platform::sendCopyData(target, request);
    if (answer.delivered()) {
        return answer.result;
    }
    DoTrace(answer.error);
    return answer.status == platform::CopyDataResult::Status::NoWindow ? TSPERR_NOSERVER
                                                                       : TSPERR_UNKNOWN;
}

std::int32_t TTspClient::OnTransmit(const std::string& sender, std::uint32_t dwData,
                                    std::span<const std::uint8_t> data) {
    const std::string operation = "TTspClient.OnTransmit";
    enter(operation);
    if (!window_) {
        return leave(operation, TSPERR_NOTINITIALISED);
    }
    if (dwData != kTspCopyDataMagic) {
        return leave(operation, TSPERR_WRONGMAGIC);
    }
    TSPMessage message;
    // A record that cannot be decoded is answered with an error code instead of letting the
    // exception leave the window's callback.
    try {
        message = TSPMessage::decode(data);
    } catch (const ERecordError& e) {
        DoTrace(e.what());
        return leave(operation, TSPERR_INVALIDMSG);
    }
    traceData(true, sender, message);
    if (message.Function >= kTspFunctionCount) {
        return leave(operation, TSPERR_UNKNOWNMSG);
    }
    // Stays the answer for function numbers within the range that have no case below.
    std::int32_t result = TSPERR_UNKNOWNMSG;
    switch (message.Function) {
        case TSP_CONNECT:
            // A second connect is refused and the present server window is kept.
            if (IsConnected()) {
                result = TSPERR_INVALIDMSG;
            } else {
                serverWindow_ = sender;
                result = TSPERR_NOERROR;
                connectChanged();
            }
            break;
        case TSP_DISCONNECT:
            if (IsConnected()) {
                serverWindow_.clear();
                result = TSPERR_NOERROR;
                connectChanged();
            } else if (connecting_ && sender == TspServerClass) {
                // The server took this side's connect and leaves before the answer is read.
                serverLeftWhileConnecting_ = true;
                result = TSPERR_NOERROR;
            } else {
                result = TSPERR_NOSERVER;
            }
            break;
        case TSP_LINEMAKECALL:
            // The handler receives this result by reference and may replace it; with no handler,
            // the provider is told that the client is unavailable.
            result = TSPERR_CLIENT_UNAVAIL;
            // Special requests neither look at callActive_ nor change it, so they get through
            // during a call.
            if (message.dwParam1 == kTspSpecialRequest) {
                if (OnMakeCallSpecial) {
                    OnMakeCallSpecial(message.szText, result);
                }
            } else if (callActive_) {
                result = TSPERR_CLIENT_BUSY;  // the program has a provider call already
            } else {
                if (OnMakeCall) {
                    OnMakeCall(message.szText, result);
                }
                // The call counts as active only if the handler set TSPERR_NOERROR; a missing
                // handler leaves it inactive.
                callActive_ = result == TSPERR_NOERROR;
                connectChanged();
            }
            break;
        case TSP_LINEDROPCALL:
            result = TSPERR_CLIENT_UNAVAIL;
            if (message.dwParam1 == kTspSpecialRequest) {
                if (OnDropCallSpecial) {
                    OnDropCallSpecial(message.szText, result);
                }
            } else {
                // Cleared before the handler runs, so a DropCall made from inside it sends no
                // states back to the provider. It stays cleared whatever the handler answers.
                callActive_ = false;
                if (OnDropCall) {
                    OnDropCall(message.szText, result);
                }
                connectChanged();
            }
            break;
        case TSP_LINESETSTATE:
            // Unlike the call requests, this succeeds without a handler; an assigned one may still
            // change the result.
            result = TSPERR_NOERROR;
            if (OnStateChange) {
                OnStateChange(message.dwParam1, result);
            }
            break;
        case TSP_ANSWERCALL:
            result = TSPERR_NOERROR;
            // No event of its own exists for an answered call; the program learns of it through
            // OnConnectChange.
            callActive_ = true;
            connectChanged();
            break;
        case TSP_LINEMAKECALL_COMPLETE:
            result = TSPERR_NOERROR;
            if (OnMakeCallComplete) {
                OnMakeCallComplete(message.szText, result);
            }
            break;
        default:
            break;  // 0, 5, 7..11: not for the program
    }
    // An error answered to the provider is also reported to the program through OnError.
    return leave(operation, result);
}

}  // namespace korvane
