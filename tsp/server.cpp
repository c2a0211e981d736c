/*
 * Carries commands from the provider and records from the program to one current line, and turns
 * them into TAPI completions and call-state events. TSPInterface_Init has to come first, because
 * the existence of the window is what the other routines test for being initialised. A command
 * passes through the window procedure and TSPInterface_OnCommand to the handler of the variant,
 * which informs the program, settles the pending request and updates the call. Records from the
 * program enter at TSPInterface_OnTransmit and change the same line. The lock is recursive since
 * these routines call one another while holding it.
 */
#include "tsp/server.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "foundation/text.h"
#include "platform/ini/ini_file.h"
#include "platform/localipc/runtime_folder.h"
#include "tsp/client_start.h"
#include "tsp/dial_string.h"
#include "tsp/mailslot_link.h"
#include "tsp/trace.h"

namespace korvane::tsp {
namespace {

using namespace tapi;

// The states that may be set on a call. Others, such as on hold, are refused before the line
// changes or TAPI hears of them.
bool isSettableCallState(DWORD state) {
    constexpr std::array<DWORD, 9> states = {
        LINECALLSTATE_IDLE,      LINECALLSTATE_OFFERING,   LINECALLSTATE_ACCEPTED,
        LINECALLSTATE_DIALING,   LINECALLSTATE_RINGBACK,   LINECALLSTATE_BUSY,
        LINECALLSTATE_CONNECTED, LINECALLSTATE_PROCEEDING, LINECALLSTATE_DISCONNECTED,
    };
    return std::find(states.begin(), states.end(), state) != states.end();
}

// Gives a command the shape that TraceCommandRecord prints; the line pointer is left out.
TSPMessage asMessage(const TSPCommand& command) {
    return {command.Funktion, command.dwParam1, command.szText};
}

// `digits` is a minimum: 0x100 with 4 digits gives 0x0100, while 0x12345 keeps all five.
std::string hex(std::uintptr_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%.*lx", digits, static_cast<unsigned long>(value));
    return text;
}

}  // namespace

TspServer::TspServer(TspVariant variant, LinkNames names)
    : variant_(std::move(variant)), names_(std::move(names)) {}

TspServer::~TspServer() {
    TSPInterface_Done();
}

std::filesystem::path TspServer::iniFile() const {
    return names_.iniFile.empty() ? platform::iniFilePath("korvitsp.ini") : names_.iniFile;
}

std::int32_t TspServer::TSPInterface_Init(platform::MessageLoop& loop) {
    const std::string routine = "TSPInterface_Init";
    TraceEnter(routine);
    std::lock_guard lock(lock_);
    // A repeated call keeps the first window and its loop, and does not connect again.
    if (window_) {
        return TraceReturn(routine, TSPERR_NOERROR);
    }
    loop_ = &loop;
    window_ = std::make_unique<platform::MessageTarget>(
        loop, [this](const platform::Message& message) { return windowProcedure(message); },
        names_.serverClass);
    // Only the two-way variant receives records, so only it opens a copy-data window. That window
    // bears the class name which TSPInterface_TransmitMessage gives as the sender.
    if (variant_.twoWay) {
        try {
            copyDataWindow_ = std::make_unique<platform::CopyDataWindow>(
                names_.serverClass, loop, [this](const platform::CopyDataRequest& request) {
                    if (request.dwData == kTspLineStateNotice) {
                        return std::int32_t{0};  // a window message the window leaves alone
                    }
                    std::lock_guard inner(lock_);
                    return TSPInterface_OnTransmit(request.sender, request.dwData, request.data);
                });
        } catch (const platform::ELocalIpcError& e) {
            TraceLine(e.what());
            // The first window is taken down again, as its presence would make the next
            // TSPInterface_Init report success without a copy-data window.
            window_.reset();
            loop_ = nullptr;
            return TraceReturn(routine, TSPERR_SYSTEM_CREATEWND);
        }
    }
    current_ = nullptr;
    // The result is not looked at: initialisation succeeds without a running program, which can
    // connect later by sending TSP_CONNECT itself.
    TSPInterface_Connect();
    return TraceReturn(routine, TSPERR_NOERROR);
}

std::int32_t TspServer::TSPInterface_Done() {
    const std::string routine = "TSPInterface_Done";
    std::lock_guard lock(lock_);
    if (!window_) {
        return TSPERR_NOERROR;
    }
    TraceEnter(routine);
    ServerCleanup();
    return TraceReturn(routine, TSPERR_NOERROR);
}

void TspServer::ServerCleanup() {
    // The goodbye must go out first, since TSPInterface_Disconnect does nothing once window_ is
    // gone.
    TSPInterface_Disconnect();
    copyDataWindow_.reset();
    window_.reset();
    loop_ = nullptr;
    current_ = nullptr;
    // Still needed after the goodbye, because a program that did not accept it leaves client_ set.
    client_.clear();
}

// The value returned is the answer to the message. A command arrives as a bare pointer in lParam,
// so the sender must keep the TSPCommand alive until the message has been handled.
platform::LResult TspServer::windowProcedure(const platform::Message& message) {
    std::lock_guard lock(lock_);
    if (message.Msg == KVTSPSERVERCMD) {
        const auto* command = reinterpret_cast<const TSPCommand*>(message.lParam);
        if (command == nullptr) {
            return TSPERR_INVALIDMSG;
        }
        return TSPInterface_OnCommand(message.wParam, *command);
    }
    if (message.Msg == WM_TSPCALLSTATE) {
        // A state of a call that has gone idle or given way to another is dropped.
        if (current_ != nullptr && !current_->idleReported &&
            current_->callGeneration == static_cast<std::uint32_t>(message.lParam)) {
            TSPInterface_SetCallState(false, static_cast<DWORD>(message.wParam), 0);
        } else {
            TraceLine("call state 0x" + hex(message.wParam, 4) + " of an earlier call dropped");
        }
    }
    return 0;
}

// The one-way variant only pings the mailslot and remembers nothing. The two-way variant looks for
// the program's window and offers it a connection, unless one already stands.
std::int32_t TspServer::TSPInterface_Connect() {
    const std::string routine = "TSPInterface_Connect";
    TraceEnter(routine);
    std::lock_guard lock(lock_);
    if (!window_) {
        return TraceReturn(routine, TSPERR_NOTINITIALISED);
    }
    if (!variant_.twoWay) {
        return TraceReturn(routine,
                           WriteMailslotPing(names_.mailslot) ? TSPERR_NOERROR : TSPERR_NOCLIENT);
    }
    if (!client_.empty()) {
        return TraceReturn(routine, TSPERR_NOERROR);
    }
    const std::string window = FindClientWindow();
    if (window.empty()) {
        return TraceReturn(routine, TSPERR_NOCLIENT);
    }
    const std::int32_t result = TSPInterface_TransmitMessage(TSP_CONNECT, window, 0, {});
    // The client is remembered only when the program has accepted, so a refusal leaves the next
    // attempt free to search again.
    if (result == TSPERR_NOERROR) {
        client_ = window;
    }
    return TraceReturn(routine, result);
}

std::int32_t TspServer::TSPInterface_Disconnect() {
    const std::string routine = "TSPInterface_Disconnect";
    TraceEnter(routine);
    std::lock_guard lock(lock_);
    if (!window_) {
        return TraceReturn(routine, TSPERR_NOTINITIALISED);
    }
    if (!variant_.twoWay) {
        WriteMailslotPing(names_.mailslot);
        return TraceReturn(routine, TSPERR_NOERROR);
    }
    if (client_.empty()) {
        return TraceReturn(routine, TSPERR_NOERROR);
    }
    // No window is passed because the record goes to client_. If that window has vanished,
    // TSPInterface_TransmitMessage clears client_ itself; after any other failure the connection
    // stays recorded.
    const std::int32_t result = TSPInterface_TransmitMessage(TSP_DISCONNECT, {}, 0, {});
    if (result == TSPERR_NOERROR) {
        client_.clear();
    }
    return TraceReturn(routine, result);
}

// The class name doubles as the address for copy-data records, so it is returned as the window.
std::string TspServer::FindClientWindow() const {
    const bool found = platform::findCopyDataWindow(names_.clientClass);
    TraceLine(found ? "Client Window found." : "Client Window NOT found.");
    return found ? names_.clientClass : std::string();
}

// Returns the program's own answer when the record was delivered, otherwise a local error code. It
// takes no lock itself; the routines here that call it already hold it.
std::int32_t TspServer::TSPInterface_TransmitMessage(std::uint32_t function,
                                                     const std::string& window, std::uint32_t param,
                                                     const std::string& text) {
    if (!window_) {
        return TSPERR_NOTINITIALISED;
    }
    const bool connect = function == TSP_CONNECT;
    // While connecting, client_ is still empty, so the target comes from the caller. For other
    // functions `window` is ignored.
    const std::string target = connect ? window : client_;
    TraceLine("Transmit message to Window: " + target);
    if (target.empty()) {
        return TSPERR_NOCLIENT;
    }
    // Text longer than kMaxNumberLength is cut, not refused, and TSP_CONNECT carries no parameter.
    TSPMessage message{function, connect ? 0 : param, text.substr(0, kMaxNumberLength)};
    TraceCommandRecord("Data sent to client " + target, message);
    platform::CopyDataRequest request;
    request.sender = names_.serverClass;
    request.dwData = TSP_MAGIC;
    request.data = message.encode();
    const auto answer = platform::sendCopyData(target, request);
    if (answer.delivered()) {
        return answer.result;
    }
    TraceLine(answer.error);
    // Only a missing window ends the connection. Any other delivery failure keeps client_, so that
    // later records are still tried.
    if (answer.status == platform::CopyDataResult::Status::NoWindow) {
        if (!connect) {
            client_.clear();  // the program has gone
        }
        return TSPERR_NOCLIENT;
    }
    return TSPERR_CLIENT_UNAVAIL;
}

// TSPERR_NOERROR means that a client was connected already. Even a successful start answers
// TSPERR_NOCLIENT, because the new process has not connected at that point.
std::int32_t TspServer::StartTSPClientApp() {
    const std::string routine = "StartTSPClientApp";
    TraceEnter(routine);
    if (!client_.empty()) {
        return TraceReturn(routine, TSPERR_NOERROR);
    }
    const auto file = iniFile();
    const std::string commandLine = platform::readIniString(file, kIniSection, "TSPClientApp", "");
    // A missing key counts as 1, so the program is started unless the key says 0 or no command
    // line is set.
    const std::int32_t autoStart =
        platform::readIniInteger(file, kIniSection, "AutoStartClient", 1);
    TraceLine("ClientAppPath: " + commandLine);
    TraceLine("AutoStart: " + std::to_string(autoStart));
    if (autoStart != 0 && !commandLine.empty()) {
        std::vector<std::string> argv;
        for (const auto& word : SplitCommandLine(commandLine)) {
            // The words are converted one by one after splitting, from Windows-1252 to the UTF-8
            // that the new process receives.
            argv.push_back(cp1252ToUtf8(word));
        }
        std::string error;
        TraceLine(StartDetached(argv, error) ? std::string("CreateProcess successful")
                                             : "CreateProcess failed: " + error);
    }
    return TraceReturn(routine, TSPERR_NOCLIENT);
}

// Settles the line's pending request, if there is one; id 0 stands for none. kRequestCompleted
// says that a request was settled, not that it succeeded: a refusal passed in `result` gives it
// too.
std::int32_t TspServer::CompleteAsyncRequest(TSPLineData* line, LONG result) {
    if (line == nullptr || line->dwPendingRequestID == 0) {
        return TSPERR_NOERROR;
    }
    const DRV_REQUESTID id = line->dwPendingRequestID;
    // Cleared before the callback, so that a further completion, even one made from inside the
    // callback, cannot report the same id twice.
    line->dwPendingRequestID = 0;
    if (line->lpfnCompletionProc != nullptr) {
        line->lpfnCompletionProc(id, result);
    }
    return kRequestCompleted;
}

// Checks the line, the state and the call first, so a refused state changes nothing and reaches
// neither the program nor TAPI.
std::int32_t TspServer::TSPInterface_SetCallState(bool echo, DWORD state, DWORD mode) {
    const std::string routine = "TSPInterface_SetCallState";
    TraceEnter(routine);
    std::lock_guard lock(lock_);
    if (current_ == nullptr) {
        TraceLine("linedata is NULL !");
        return TraceReturn(routine, TSPERR_INVALIDPARAM);
    }
    if (!isSettableCallState(state)) {
        return TraceReturn(routine, TSPERR_INVALIDPARAM);
    }
    if (current_->htCall == nullptr) {
        TraceLine("the line has no call");
        return TraceReturn(routine, TSPERR_INVALIDPARAM);
    }
    // The answer is ignored: TAPI gets the state even if the program cannot be reached.
    if (echo && variant_.twoWay) {
        TSPInterface_TransmitMessage(TSP_LINESETSTATE, {}, state, {});
    }
    // Idle is stored as 0, the value of a line without a call, while the event below still passes
    // LINECALLSTATE_IDLE to TAPI.
    current_->dwCallState = state == LINECALLSTATE_IDLE ? 0 : state;
    // From here on a state still waiting in the message queue for this call is dropped by
    // windowProcedure.
    current_->idleReported = state == LINECALLSTATE_IDLE;
    current_->dwCallStateMode = mode;
    if (current_->lpfnEventProc != nullptr) {
        current_->lpfnEventProc(current_->htLine, current_->htCall, LINE_CALLSTATE, state, mode,
                                current_->dwMediaMode);
    }
    return TraceReturn(routine, TSPERR_NOERROR);
}

// Forgets a call whose request was refused, without an idle event, as the failed completion has
// already told TAPI. With htCall null the line can take an incoming call again. `line` must not be
// null.
void TspServer::dropCall(TSPLineData* line) {
    line->htCall = nullptr;
    line->hdCall = nullptr;
    line->dwCallState = 0;
}

std::int32_t TspServer::TSPInterface_OnCommand(std::uintptr_t magic, const TSPCommand& command) {
    const std::string routine = "TSPInterface_OnCommand";
    TraceEnter(routine);
    TraceCommandRecord("Command received from TSP", asMessage(command));
    std::lock_guard lock(lock_);
    if (!window_) {
        return TraceReturn(routine, TSPERR_NOTINITIALISED);
    }
    if (magic != TSP_MAGIC) {
        return TraceReturn(routine, TSPERR_WRONGMAGIC);
    }
    // The server borrows this pointer and does not own it. A null one leaves it without a current
    // line, and no call events are raised until a command sets another.
    if (command.Funktion == TSP_SETTSPDATA) {
        current_ = command.lpCmdLineData;
        TraceLine("lpCmdLineData= " + hex(reinterpret_cast<std::uintptr_t>(current_), 8));
        return TraceReturn(routine, TSPERR_NOERROR);
    }
    return TraceReturn(routine,
                       variant_.twoWay ? onCommandTwoWay(command) : onCommandOneWay(command));
}

// The mailslot brings no answer about the call's progress, so the states reported to TAPI are made
// up here: connected at once, then disconnected.
std::int32_t TspServer::onCommandOneWay(const TSPCommand& command) {
    switch (command.Funktion) {
        case TSP_LINEMAKECALL: {
            current_ = command.lpCmdLineData;
            const std::string number = FilterDialString(command.szText);
            // The program is told first: TAPI learns of a placed call only when the program
            // has the request.
            if (!WriteMailslotMakeCall(names_.mailslot, number)) {
                TraceLine("the program does not run: the call is refused");
                const std::int32_t result = CompleteAsyncRequest(current_, LINEERR_NODRIVER);
                dropCall(current_);
                return result;
            }
            // The request is completed before the first state is reported, so TAPI knows the call
            // as placed when the event arrives.
            const std::int32_t result = CompleteAsyncRequest(current_, 0);
            TSPInterface_SetCallState(false, LINECALLSTATE_CONNECTED, 0);
            // Posted, not set directly, so that the disconnect is handled as a message of its own
            // after this command. The generation ties it to this call.
            platform::postMessage(GetServerWindow(), WM_TSPCALLSTATE, LINECALLSTATE_DISCONNECTED,
                                  static_cast<platform::LParam>(current_->callGeneration));
            return result;
        }
        case TSP_LINEDROPCALL:
            // The idle event concerns the current line, the completion the line named in the
            // command. The program is not told of the hang-up.
            TSPInterface_SetCallState(false, LINECALLSTATE_IDLE, 0);
            return CompleteAsyncRequest(command.lpCmdLineData, 0);
        case TSP_LINESETSTATE:
            return TSPInterface_SetCallState(false, command.dwParam1, 0);
        case TSP_GETINFO:
            if (command.dwParam1 == 1) {
                WriteMailslotPing(names_.mailslot);
            }
            return TSPERR_UNKNOWNMSG;
        case TSP_ANSWERCALL: {
            // This variant cannot have a call answered, so the request fails. Without a current
            // line the completion does nothing.
            const std::int32_t result = CompleteAsyncRequest(current_, LINEERR_NODRIVER);
            if (current_ != nullptr) {
                dropCall(current_);
            }
            return result;
        }
        case TSP_LINEDIAL:
            return TSPERR_UNKNOWNMSG;
        default:
            return TSPERR_UNKNOWNMSG;
    }
}

// Here the program's answer decides whether a request succeeds, so each request to place or answer
// a call is sent to it before TAPI is told.
std::int32_t TspServer::onCommandTwoWay(const TSPCommand& command) {
    switch (command.Funktion) {
        case TSP_LINEMAKECALL: {
            current_ = command.lpCmdLineData;
            const std::int32_t answer =
                TSPInterface_TransmitMessage(TSP_LINEMAKECALL, {}, 0, command.szText);
            if (answer == TSPERR_NOERROR) {
                // TAPI's callback runs before the program gets TSP_LINEMAKECALL_COMPLETE. The
                // program therefore sees that record only for a request already reported as
                // successful.
                CompleteAsyncRequest(current_, 0);
                return TSPInterface_TransmitMessage(TSP_LINEMAKECALL_COMPLETE, {}, 0,
                                                    command.szText);
            }
            TraceLine("the program refused the call: " + ResultName(answer));
            // A number the program cannot dial (too long for the network) is the caller's to
            // mend; any other refusal is the program's.
            const std::int32_t result = CompleteAsyncRequest(
                current_, answer == TSPERR_INVALIDPARAM ? LINEERR_INVALADDRESS : LINEERR_NODRIVER);
            dropCall(current_);
            return result;
        }
        case TSP_LINEDROPCALL:
            // The answer is not looked at: the call goes idle and the request completes even when
            // the program is gone or refuses.
            TSPInterface_TransmitMessage(TSP_LINEDROPCALL, {}, 0, command.szText);
            TSPInterface_SetCallState(false, LINECALLSTATE_IDLE, 0);
            return CompleteAsyncRequest(command.lpCmdLineData, 0);
        case TSP_LINESETSTATE:
            // The state comes from the provider's side, so it is echoed to the program.
            return TSPInterface_SetCallState(true, command.dwParam1, 0);
        case TSP_ANSWERCALL: {
            current_ = command.lpCmdLineData;
            if (TSPInterface_TransmitMessage(TSP_ANSWERCALL, {}, 0, {}) == TSPERR_NOERROR) {
                // Completion goes ahead of the connected state, which is also echoed to the
                // program.
                const std::int32_t result = CompleteAsyncRequest(current_, 0);
                TSPInterface_SetCallState(true, LINECALLSTATE_CONNECTED, 0);
                return result;
            }
            const std::int32_t result = CompleteAsyncRequest(current_, LINEERR_NODRIVER);
            if (current_ != nullptr) {
                dropCall(current_);
            }
            return result;
        }
        default:
            return TSPERR_UNKNOWNMSG;  // TSP_GETINFO, TSP_LINEDIAL and unknown codes
    }
}

// The value returned travels back to the program as the answer to its record. Decoding comes
// before the other checks so that even a record refused by them appears in the trace.
std::int32_t TspServer::TSPInterface_OnTransmit(const std::string& sender, std::uint32_t dwData,
                                                std::span<const std::uint8_t> data) {
    const std::string routine = "TSPInterface_OnTransmit";
    TraceEnter(routine);
    std::lock_guard lock(lock_);
    TSPMessage message;
    try {
        message = TSPMessage::decode(data);
    } catch (const ERecordError& e) {
        TraceLine(e.what());
        return TraceReturn(routine, TSPERR_INVALIDMSG);
    }
    TraceCommandRecord("Data received from client " + sender, message);
    if (!window_) {
        return TraceReturn(routine, TSPERR_NOTINITIALISED);
    }
    if (dwData != TSP_MAGIC) {
        return TraceReturn(routine, TSPERR_WRONGMAGIC);
    }
    switch (message.Function) {
        case TSP_CONNECT:
            // One client at a time: a second TSP_CONNECT is refused, even from the same sender,
            // until the first has disconnected or its window is found missing.
            if (!client_.empty()) {
                return TraceReturn(routine, TSPERR_ALREADYCONNECTED);
            }
            if (sender.empty()) {
                return TraceReturn(routine, TSPERR_INVALIDPARAM);
            }
            // From now on this name is the target of the records sent by
            // TSPInterface_TransmitMessage.
            client_ = sender;
            return TraceReturn(routine, TSPERR_NOERROR);
        case TSP_DISCONNECT:
            if (client_.empty()) {
                return TraceReturn(routine, TSPERR_NOCLIENT);
            }
            client_.clear();
            return TraceReturn(routine, TSPERR_NOERROR);
        case TSP_LINEDROPCALL:
            return TraceReturn(routine, TSPERR_NOERROR);
        case TSP_LINESETSTATE:
            // No echo, since the program itself sent this state and would get it straight back.
            return TraceReturn(routine, TSPInterface_SetCallState(false, message.dwParam1, 0));
        case TSP_LINEGETSTATE:
            if (current_ == nullptr) {
                return TraceReturn(routine, TSPERR_INVALIDMSG);
            }
            // A connected call, state 0x100 or 256, answers 456. An idle call is stored as 0 and
            // answers 200, as does a line with no call.
            return TraceReturn(routine,
                               kGetStateBase + static_cast<std::int32_t>(current_->dwCallState));
        case TSP_INCOMINGCALL:
            return TraceReturn(routine, TSPInterface_IntroduceIncomingCall(message.szText));
        default:
            return TraceReturn(routine, TSPERR_UNKNOWNMSG);
    }
}

// Announces a call to TAPI and sets up the line for it, without reporting a call state; that
// follows when the program sends TSP_LINESETSTATE. Without a current line it answers success and
// announces nothing.
std::int32_t TspServer::TSPInterface_IntroduceIncomingCall(const std::string& number) {
    const std::string routine = "TSPInterface_IntroduceIncomingCall";
    TraceEnter(routine);
    if (current_ == nullptr) {
        return TraceReturn(routine, TSPERR_NOERROR);
    }
    if (current_->htCall != nullptr) {
        return TraceReturn(routine, TSPERR_CLIENT_BUSY);  // the line's one call is in use
    }
    // An overlong number is refused here, unlike outgoing text, which is cut.
    if (number.size() > kMaxNumberLength) {
        return TraceReturn(routine, TSPERR_INVALIDPARAM);
    }
    HTAPICALL tapiCall = nullptr;
    if (current_->lpfnEventProc != nullptr) {
        // TAPI stores its own call handle through the pointer to tapiCall during this event. If
        // the handle stays null, TAPI has not taken the call.
        current_->lpfnEventProc(current_->htLine, nullptr, LINE_NEWCALL,
                                reinterpret_cast<DWORD_PTR>(current_->callHandle()),
                                reinterpret_cast<DWORD_PTR>(&tapiCall), 0);
    }
    if (tapiCall == nullptr) {
        return TraceReturn(routine, TSPERR_TAPI_NOMEMORY);
    }
    // The line is filled in only after TAPI has accepted, so a refused call leaves its fields as
    // they were.
    current_->hdCall = current_->callHandle();
    current_->htCall = tapiCall;
    current_->setNumber(number);
    current_->dwOrigin = LINECALLORIGIN_UNAVAIL;
    current_->dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    current_->dwCallState = 0;
    current_->idleReported = false;
    // Makes a state posted for the previous call stale. Clearing idleReported alone would let it
    // through to this one.
    ++current_->callGeneration;
    return TraceReturn(routine, TSPERR_NOERROR);
}

}  // namespace korvane::tsp
