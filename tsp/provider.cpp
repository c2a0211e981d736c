/*
 * Answers the telephony service for one line that carries one call. lineOpen creates the record
 * line_ and starts the comm thread on which the server runs; without that record the line and call
 * functions refuse their handles. Requests travel through StartAsyncRequest and SendServerCommand
 * to the server's window, with a pointer to the record, and the server signals completion by
 * clearing dwPendingRequestID there. providerInit has to come before lineOpen, which copies the
 * completion callback into the record.
 */
#include "tsp/provider.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "foundation/text.h"
#include "tsp/dial_string.h"
#include "tsp/trace.h"

namespace korvane::tsp {

using namespace tapi;

// The server gets the member variant_, because the parameter has been moved from by then. This
// relies on variant_ being declared before server_.
TspProvider::TspProvider(TspVariant variant, LinkNames names)
    : variant_(std::move(variant)),
      server_(std::make_unique<TspServer>(variant_, std::move(names))) {}

// Closes a line that is still open, so that the comm thread is asked to stop before the server it
// uses is destroyed.
TspProvider::~TspProvider() {
    if (line_) {
        lineClose(line_->lineHandle());
    }
}

// Compares the handle with the record's address and does not dereference it, so an old or foreign
// handle yields nullptr instead of a bad access.
TSPLineData* TspProvider::lineOf(HDRVLINE handle) const {
    return line_ && handle == line_->lineHandle() ? line_.get() : nullptr;
}

// Line and call share one address, so a match does not prove that a call exists; whoever needs a
// live call must test htCall as well.
TSPLineData* TspProvider::callOf(HDRVCALL handle) const {
    return line_ && handle != nullptr && handle == line_->callHandle() ? line_.get() : nullptr;
}

// Runs the service's callback on the calling thread, before the provider function has returned its
// request ID.
void TspProvider::reportCompletion(DRV_REQUESTID requestId, LONG result) const {
    if (completion_ != nullptr) {
        completion_(requestId, result);
    }
}

// ---- Provider functions -------------------------------------------------------------------

LONG TspProvider::providerInit(ASYNC_COMPLETION completion, LPDWORD options) {
    if (options == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    // Used for refusals made in this class and copied into the record by lineOpen; a callback set
    // later does not reach a line that is already open.
    completion_ = completion;
    *options = LINETSPIOPTION_NONREENTRANT;
    return kSuccess;
}

LONG TspProvider::providerEnumDevices(LPDWORD numLines, LPDWORD numPhones) {
    if (numLines == nullptr || numPhones == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    *numLines = 1;
    *numPhones = 0;
    return kSuccess;
}

LONG TspProvider::providerUIIdentify(LPWSTR name) {
    if (name == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    // `name` comes without a size: the caller's buffer must hold the file name and its zero.
    const auto wide = AnsiToUtf16(variant_.fileName);
    std::copy(wide.begin(), wide.end(), name);
    name[wide.size()] = 0;
    return kSuccess;
}

// The answer is the variant's own version; the range that the service offers does not reach this
// method.
LONG TspProvider::lineNegotiateTSPIVersion(LPDWORD version) {
    if (version == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    *version = variant_.tspiVersion;
    return kSuccess;
}

LONG TspProvider::providerConfig() {
    // Nothing to configure: the information box of the original becomes a line on the
    // configuring program's error output.
    std::cerr << cp1252ToUtf8(variant_.configCaption) << ": " << cp1252ToUtf8(variant_.configText)
              << std::endl;
    return kSuccess;
}

LONG TspProvider::providerInstall() {
    return CheckProviderInstalled(variant_.fileName, true);
}

// ---- The request path ---------------------------------------------------------------------

std::int32_t TspProvider::SendServerCommand(std::uint32_t command, std::uint32_t param,
                                            const std::string& text, TSPLineData* line) {
    // No window means that the server is not running, for instance because no line is open.
    const platform::TargetHandle window = server_->GetServerWindow();
    if (window == 0) {
        return TSPERR_NOTINITIALISED;
    }
    // Lives on this stack frame, so the receiver must not keep its address after it has answered.
    // The line record that it points to lives longer.
    TSPCommand record;
    record.Funktion = command;
    record.dwParam1 = param;
    record.szText = text.substr(0, kMaxNumberLength);
    record.lpCmdLineData = line;
    const auto sent = sendToServer(window, KVTSPSERVERCMD, TSP_MAGIC,
                                   reinterpret_cast<platform::LParam>(&record));
    if (!sent.delivered()) {
        TraceLine("the server window did not take the command " + TspFunctionName(command));
        return TSPERR_NOTINITIALISED;
    }
    return static_cast<std::int32_t>(sent.result);
}

LONG TspProvider::StartAsyncRequest(std::uint32_t command, TSPLineData* line,
                                    DRV_REQUESTID requestId) {
    // One request at a time: the record has room for a single pending ID, and a second would
    // overwrite the first.
    if (line->dwPendingRequestID != 0) {
        return LINEERR_INVALCALLSTATE;
    }
    // Set before the command is sent, because the server may complete the request while the send
    // is still running. Request 7 sets 7 here; if the field reads 0 afterwards, 7 was completed
    // and is returned, and if it still reads 7, the request has failed.
    line->dwPendingRequestID = requestId;
    const std::int32_t answer = SendServerCommand(command, 0, line->number(), line);
    // The server completes the request at most once; whether it did is what counts, so
    // that TAPI never hears of one request twice, nor never.
    const bool completed = requestId != 0 && line->dwPendingRequestID == 0;
    // Cleared in either case, so that a request which was not completed does not block the next.
    line->dwPendingRequestID = 0;
    if (completed) {
        return static_cast<LONG>(requestId);
    }
    // Without a request ID, as when a call is closed, there is no completion to look for, so the
    // server's answer decides.
    if (requestId == 0 && (answer == TSPERR_NOERROR || answer == kRequestCompleted)) {
        return kSuccess;
    }
    return LINEERR_OPERATIONFAILED;  // a request the server did not complete has failed
}

// ---- Line and call functions --------------------------------------------------------------

LONG TspProvider::lineOpen(DWORD deviceId, HTAPILINE htLine, HDRVLINE* lphdLine,
                           LINEEVENT eventProc) {
    if (lphdLine == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    if (line_) {
        return LINEERR_OPERATIONFAILED;  // the one line is open already
    }
    // Held locally until the comm thread runs, so a failed start leaves line_ empty and a later
    // lineOpen can try again.
    auto line = std::make_unique<TSPLineData>();
    line->htLine = htLine;
    line->lpfnEventProc = eventProc;
    line->lpfnCompletionProc = completion_;
    line->dwDeviceID = deviceId;
    TspServer& server = *server_;
    const bool twoWay = variant_.twoWay;
    const bool started = commThread_.start(
        [&server, twoWay](platform::MessageLoop& loop) {
            if (server.TSPInterface_Init(loop) != TSPERR_NOERROR) {
                return false;
            }
            // Only the two-way variant needs the program's window. If none is known, the program
            // is started first and then connected to.
            if (twoWay && server.GetClientWindow().empty()) {
                server.StartTSPClientApp();
                server.TSPInterface_Connect();
            }
            return true;
        },
        [&server] { server.TSPInterface_Done(); });
    if (!started) {
        return LINEERR_OPERATIONFAILED;  // nothing of the line is left
    }
    line_ = std::move(line);
    // Gives the server the address of the record. The answer is not looked at, so the line opens
    // whatever the server replies.
    SendServerCommand(TSP_SETTSPDATA, 0, {}, line_.get());
    *lphdLine = line_->lineHandle();
    return kSuccess;
}

LONG TspProvider::lineClose(HDRVLINE hdLine) {
    TSPLineData* line = lineOf(hdLine);
    if (line == nullptr) {
        return LINEERR_INVALLINEHANDLE;
    }
    // The thread is stopped before the record is freed, because the server works on it through the
    // pointer it was sent.
    if (!commThread_.stop()) {
        // The comm thread may still use the record: it stays with the thread.
        static_cast<void>(line_.release());
        return kSuccess;
    }
    line_.reset();
    return kSuccess;
}

LONG TspProvider::lineMakeCall(DRV_REQUESTID requestId, HDRVLINE hdLine, HTAPICALL htCall,
                               HDRVCALL* lphdCall, LPCWSTR destAddress,
                               const LINECALLPARAMS* params) {
    TSPLineData* line = lineOf(hdLine);
    if (line == nullptr) {
        return LINEERR_INVALLINEHANDLE;
    }
    if (lphdCall == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    // Once the handles have passed, each outcome is reported through the completion callback and
    // the request ID is returned, even for a refusal.
    if (line->htCall != nullptr) {
        // The live call keeps its number.
        reportCompletion(requestId, LINEERR_CALLUNAVAIL);
        return static_cast<LONG>(requestId);
    }
    std::string number;
    if (destAddress != nullptr) {
        number = Utf16ToAnsi(destAddress);
        // Only the one-way variant filters the number; the two-way variant passes it on as
        // dialled. The length is checked afterwards, so characters that the filter removes do not
        // count.
        if (!variant_.twoWay) {
            number = FilterDialString(number);
        }
    }
    if (destAddress == nullptr || number.size() > kMaxNumberLength) {
        reportCompletion(requestId, LINEERR_INVALADDRESS);
        return static_cast<LONG>(requestId);
    }
    // The record must be complete before StartAsyncRequest, since the server reads it while the
    // request runs.
    line->setNumber(number);
    line->htCall = htCall;
    line->bDropping = 0;
    line->dwOrigin = LINECALLORIGIN_OUTBOUND;
    // The line carries voice only, whatever the call parameters hold (often 0 or unset).
    static_cast<void>(params);
    line->dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    line->dwCallState = 0;
    line->idleReported = false;
    line->hdCall = line->callHandle();
    // Raised before the request, so that a state still on its way for the previous call is not
    // taken for this one.
    ++line->callGeneration;
    *lphdCall = line->callHandle();
    const LONG result = StartAsyncRequest(TSP_LINEMAKECALL, line, requestId);
    if (result < 0) {
        // The request never reached the server: the line is without a call again, and TAPI
        // hears of the failure once.
        line->htCall = nullptr;
        line->hdCall = nullptr;
        reportCompletion(requestId,
                         result == LINEERR_INVALCALLSTATE ? result : LINEERR_OPERATIONFAILED);
    }
    return static_cast<LONG>(requestId);
}

// Shared by lineDrop and lineCloseCall. bDropping is set only while the request runs. If there is
// no call, or it has gone idle, nothing is sent and the result is 0: dropping a live call with
// request 2 returns 2 on completion, dropping an idle one returns 0 and no completion follows.
LONG TspProvider::DropLineCall(TSPLineData* line, DRV_REQUESTID requestId) {
    line->bDropping = 1;
    LONG result = kSuccess;
    if (line->htCall != nullptr && !line->idleReported) {
        result = StartAsyncRequest(TSP_LINEDROPCALL, line, requestId);
    }
    line->bDropping = 0;
    return result;
}

LONG TspProvider::lineDrop(DRV_REQUESTID requestId, HDRVCALL hdCall) {
    TSPLineData* line = callOf(hdCall);
    if (line == nullptr) {
        return LINEERR_INVALCALLHANDLE;
    }
    return DropLineCall(line, requestId);
}

LONG TspProvider::lineCloseCall(HDRVCALL hdCall) {
    TSPLineData* line = callOf(hdCall);
    if (line == nullptr) {
        return LINEERR_INVALCALLHANDLE;
    }
    // Request ID 0 means that no completion is reported. The drop must come before htCall is
    // cleared, because DropLineCall sends nothing without it. Its result is ignored: the call is
    // given up either way, and lineMakeCall accepts a new one.
    DropLineCall(line, 0);
    line->htCall = nullptr;
    line->hdCall = nullptr;
    return kSuccess;
}

LONG TspProvider::lineGetNumAddressIDs(HDRVLINE hdLine, LPDWORD count) {
    if (lineOf(hdLine) == nullptr) {
        return LINEERR_INVALLINEHANDLE;
    }
    if (count == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    *count = 1;
    return kSuccess;
}

LONG TspProvider::lineGetAddressID(HDRVLINE hdLine, LPDWORD addressId, DWORD addressMode) {
    if (lineOf(hdLine) == nullptr) {
        return LINEERR_INVALLINEHANDLE;
    }
    if (addressId == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    // Only a dialable address can be looked up, and it maps to 0, the one address that
    // lineGetNumAddressIDs counts.
    if (addressMode != LINEADDRESSMODE_DIALABLEADDR) {
        return LINEERR_INVALADDRESS;
    }
    *addressId = 0;
    return kSuccess;
}

LONG TspProvider::lineGetCallAddressID(HDRVCALL hdCall, LPDWORD addressId) {
    if (callOf(hdCall) == nullptr) {
        return LINEERR_INVALCALLHANDLE;
    }
    if (addressId == nullptr) {
        return LINEERR_INVALPOINTER;
    }
    *addressId = 0;
    return kSuccess;
}

LONG TspProvider::lineSetStatusMessages(HDRVLINE hdLine, DWORD lineStates, DWORD addressStates) {
    TSPLineData* line = lineOf(hdLine);
    if (line == nullptr) {
        return LINEERR_INVALLINEHANDLE;
    }
    // The new masks replace the earlier ones; they are not combined.
    line->dwLineStates = lineStates;
    line->dwAddressStates = addressStates;
    return kSuccess;
}

}  // namespace korvane::tsp
