/*
 * Routes CAPI messages to numbered lines and carries work from other threads onto the window
 * thread through a hidden message target. A received record is matched to a line by its call
 * address, a pending request's message number or its controller, then traced and passed to the
 * handler named in a static table. Lines exist only between a successful registration and release:
 * controller lines first, call lines after them, numbered from 1, with 0 meaning no line. Requests
 * awaiting confirmation share one mutex-guarded list, which the timer tick searches for expired
 * entries.
 */
#include "capi/dispatch.h"

#include <algorithm>
#include <array>

#include "capi/coding/capi_trace_text.h"
#include "capi/q931_texts.h"
#include "foundation/format.h"

namespace korvane {

namespace {

constexpr std::uint32_t kInvalidLineText = 50110;
// Message numbers of requests run 4082 .. 64080, then 4081 again.
constexpr int kMessageNumberCount = 60000;

}  // namespace

TCapiDispatch::TCapiDispatch(TComponent* owner, Clock& clock) : TCapiCore(owner, clock) {
    // The helper target is bound to the message loop of the constructing thread, so that thread
    // becomes the window thread on which sync calls, queued batches and connection losses are
    // handled.
    auto* loop = platform::MessageLoop::current();
    if (loop == nullptr) {
        throw std::logic_error(
            "the CAPI engine must be created on a thread that runs a message loop");
    }
    windowLoop_ = loop;
    // The callback captures this, so the target must not outlive the object. Messages other than
    // the three known ones are answered with 0 and ignored.
    helper_ = std::make_unique<platform::MessageTarget>(
        *loop,
        [this](const platform::Message& message) -> platform::LResult {
            if (message.Msg == kCapiConnectionLostMessage) {
                HandleConnectionLost();
                return 0;
            }
            if (message.Msg == kCapiQueuedMessages) {
                // The batch message may still arrive after shutdown has started, as it was sent
                // without waiting; it is then dropped. The call goes straight to HandleSyncCall
                // because this code already runs on the window thread.
                if (!ShuttingDown()) {
                    TCapiSyncRecord record;
                    record.Kind = TCapiSyncRecord::kHandleMessages;
                    record.Dispatcher = this;
                    HandleSyncCall(record);
                }
                return 0;
            }
            if (message.Msg != kCapiSyncMessage) {
                return 0;
            }
            // wParam carries the address of the sender's record, not a copy, so the record must
            // stay alive until the send has returned.
            auto* record = reinterpret_cast<TCapiSyncRecord*>(message.wParam);
            return static_cast<platform::LResult>(HandleSyncCall(*record));
        },
        "CapiSyncHelper");
}

TCapiDispatch::~TCapiDispatch() {
    // The target goes first, while the members its callback reaches through this still exist.
    helper_.reset();
}

// --- window-thread entry ------------------------------------------------------------------

std::uint32_t TCapiDispatch::SyncCall(TCapiSyncRecord& record) {
    // Once shutdown has begun nothing more is sent to the window thread, and the caller gets 0.
    // HandleSyncCall also returns 0 for each kind of record, so the result does not tell whether
    // the work was done.
    if (ShuttingDown()) {
        return 0;
    }
    record.Dispatcher = this;
    // Runs the record on the window thread and waits for it. The shutdown token is handed to the
    // send so that a wait can end when shutdown starts; a send that was not delivered yields 0.
    const platform::SendResult result = platform::sendMessage(
        helper_->handle(), kCapiSyncMessage, reinterpret_cast<platform::WParam>(&record),
        reinterpret_cast<platform::LParam>(this), ShutdownToken());
    return result.delivered() ? static_cast<std::uint32_t>(result.result) : 0;
}

void TCapiDispatch::ShutdownBegun() {}

// Runs on the window thread and picks the work by the record's kind; an unknown kind does nothing.
std::uint32_t TCapiDispatch::HandleSyncCall(TCapiSyncRecord& record) {
    switch (record.Kind) {
        case TCapiSyncRecord::kHandleMessages:
            HandleQueuedMessages();
            break;
        case TCapiSyncRecord::kStateChange:
            if (OnSyncStateChange && record.Line != nullptr) {
                // The state is read from the line at the moment of handling, so the callback sees
                // the current state even if it changed after the record was filled in.
                OnSyncStateChange(*record.Line, record.Line->State);
            }
            break;
        case TCapiSyncRecord::kTimerTick:
            SyncTimerTick();
            break;
        default:
            break;
    }
    return 0;
}

void TCapiDispatch::PostConnectionLost() {
    // From any thread, also from inside a handler of the window thread: the release runs
    // when the window thread next turns, with no layer in the middle of its work. Posted, as
    // a send to the window thread's own target runs at once, inside the fetch that found the
    // server gone: a window that holds the loss's message open meanwhile (a modal box) would
    // let the telephone register again there, and the fetch's end would then stop the new
    // registration's receiving.
    platform::postMessage(helper_->handle(), kCapiConnectionLostMessage);
}

// False means that shutdown has begun or the send was not accepted, so no batch will be handled
// for this call.
bool TCapiDispatch::PostHandleMessages() {
    // Handed over as a send that nobody waits for: the receive thread goes back to the
    // library at once, and the window thread takes the batch with its other sends, also
    // while it waits for a send of its own.
    return !ShuttingDown() && platform::sendNotifyMessage(helper_->handle(), kCapiQueuedMessages);
}

void TCapiDispatch::TimerTick() {
    // The base class's part of the tick runs on the calling thread; the rest is sent over and
    // comes back in as SyncTimerTick on the window thread.
    TCapiCore::TimerTick();
    TCapiSyncRecord record;
    record.Kind = TCapiSyncRecord::kTimerTick;
    SyncCall(record);
}

void TCapiDispatch::SyncTimerTick() {
    TCapiCore::SyncTimerTick();
    // Timeouts are checked here rather than in TimerTick, so that RequestTimeout is called on the
    // window thread.
    CheckRequestTimeouts();
}

// --- registration -----------------------------------------------------------------------------

bool TCapiDispatch::Register(std::uint32_t maxLogicalConnection, std::uint32_t maxBDataBlocks,
                             std::uint32_t maxBDataLen) {
    // Read before the base call, which may change it. Registering again while registered leaves
    // the existing lines and their calls untouched.
    const bool wasRegistered = Registered();
    const bool result = TCapiCore::Register(maxLogicalConnection, maxBDataBlocks, maxBDataLen);
    if (!result || wasRegistered) {
        return result;
    }
    lineCount_ = 0;
    const std::uint32_t controllers = GetControllerCount();
    for (std::uint32_t c = 1; c <= controllers && lineCount_ < kMaxLines; ++c) {
        const std::uint32_t number = lineCount_ + 1;
        auto line = std::make_unique<TCapiLine>(this, number, clock());
        line->SetLineType(kLineController);
        // Controller lines are created first, so the line number equals the controller number
        // here.
        line->Controller = number & 0x7F;
        // The line must be stored and counted before SetLineState, which finds it through GetLine
        // and would throw for a number above lineCount_.
        lines_[lineCount_++] = std::move(line);
        SetLineState(number, kLineIdle);
    }
    for (std::uint32_t i = 0; i < maxLogicalConnection && lineCount_ < kMaxLines; ++i) {
        const std::uint32_t number = lineCount_ + 1;
        auto line = std::make_unique<TCapiLine>(this, number, clock());
        line->SetLineType(kLineCall);
        // Only call lines get data blocks, sized by the values the registration was made with.
        line->AllocateBlocks(static_cast<int>(maxBDataBlocks), static_cast<int>(maxBDataLen));
        lines_[lineCount_++] = std::move(line);
        SetLineState(number, kLineIdle);
    }
    return result;
}

bool TCapiDispatch::Release() {
    const bool result = TCapiCore::Release();
    // If the base release fails, the lines stay as they are, matching a registration that is still
    // in place.
    if (result && lineCount_ > 0) {
        for (std::uint32_t n = 1; n <= lineCount_; ++n) {
            if (lines_[n - 1]->IsBusy()) {
                // Listeners learn that each busy line was disconnected while the line objects
                // still exist. This has to come before the reset and before lineCount_ drops to 0,
                // as SetLineState needs a valid number.
                SetLineState(n, kLineDisconnected);
            }
        }
        for (auto& line : lines_) {
            line.reset();
        }
        lineCount_ = 0;
    }
    return result;
}

// The invalid line status belongs to this class, so its text is supplied here; other codes go to
// the base class.
void TCapiDispatch::GetErrorText(std::int32_t code, std::string& text) {
    if (code == kCapiStatusInvalidLine) {
        text = ResText(kInvalidLineText);
        return;
    }
    TCapiCore::GetErrorText(code, text);
}

// --- lines ----------------------------------------------------------------------------------

TCapiLine& TCapiDispatch::GetLine(std::uint32_t lineNumber) {
    // An invalid number both sets the error code and throws. Callers that merely want to ask use
    // IsValidLine first, as HandleMessage does.
    if (!IsValidLine(lineNumber)) {
        SetErrorCode(kCapiStatusInvalidLine);
        throw ECapiLineError(ResText(kInvalidLineText));
    }
    return *lines_[lineNumber - 1];
}

bool TCapiDispatch::IsValidLine(std::uint32_t lineNumber) const {
    // Valid numbers are 1 to lineCount_, so nothing is valid before registration or after release.
    // The array index is the number minus 1.
    return lineNumber >= 1 && lineNumber <= lineCount_;
}

std::uint8_t TCapiDispatch::GetLineState(std::uint32_t lineNumber) const {
    // An invalid number gives 0 instead of the exception GetLine would throw.
    return IsValidLine(lineNumber) ? lines_[lineNumber - 1]->State : 0;
}

std::uint32_t TCapiDispatch::FindLineOfType(std::uint8_t type, std::uint32_t n) const {
    std::uint32_t seen = 0;
    for (std::uint32_t i = 0; i < lineCount_; ++i) {
        if (lines_[i]->LineType == type && ++seen == n) {
            return i + 1;
        }
    }
    return 0;
}

std::uint32_t TCapiDispatch::FindFreeLineOfType(std::uint8_t type) const {
    for (std::uint32_t i = 0; i < lineCount_; ++i) {
        // The lowest numbered idle line wins. Nothing is reserved here, so the same line is
        // returned again until it becomes busy.
        if (lines_[i]->LineType == type && !lines_[i]->IsBusy()) {
            return i + 1;
        }
    }
    return 0;
}

std::uint32_t TCapiDispatch::CountBusyLinesOfType(std::uint8_t type) const {
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < lineCount_; ++i) {
        count += (lines_[i]->LineType == type && lines_[i]->IsBusy()) ? 1 : 0;
    }
    return count;
}

std::uint32_t TCapiDispatch::FindFreeLineForCip(std::uint32_t cip) const {
    // The mask is tested for one bit per CIP value, 0 to 31. Larger values are turned away first,
    // as shifting a 32-bit value by 32 or more is undefined.
    if (cip > 31) {
        return 0;
    }
    for (std::uint32_t i = 0; i < lineCount_; ++i) {
        // CIP 16 tests bit 0x10000, so a mask of 0x10012 accepts CIP values 1, 4 and 16.
        if (!lines_[i]->IsBusy() && ((lines_[i]->AcceptedCIPMask >> cip) & 1u)) {
            return i + 1;
        }
    }
    return 0;
}

std::uint32_t TCapiDispatch::FindLineByAddressAndState(std::uint32_t controller,
                                                       std::uint8_t state) const {
    for (std::uint32_t i = 0; i < lineCount_; ++i) {
        if (lines_[i]->Controller == controller && lines_[i]->State == state) {
            return i + 1;
        }
    }
    return 0;
}

void TCapiDispatch::FreeCall(std::uint32_t lineNumber) {
    GetLine(lineNumber).ClearCallData();
}

// Stores the state, then tells the listener, so a callback that reads the line already sees the
// new value. An invalid number throws from GetLine.
void TCapiDispatch::SetLineState(std::uint32_t lineNumber, std::uint8_t state) {
    TCapiLine& line = GetLine(lineNumber);
    line.SetState(state);
    DoSyncStateChange(line, state);
    // Disconnected is a passing state. Listeners are told of it while the call data is still
    // present, then the data is cleared and the nested call announces idle, which leaves the line
    // ready for another call.
    if (state == kLineDisconnected) {
        FreeCall(lineNumber);
        SetLineState(lineNumber, kLineIdle);
    }
    ReleaseLine(lineNumber);
}

void TCapiDispatch::DoSyncStateChange(TCapiLine& line, std::uint8_t state) {
    if (OnSyncStateChange) {
        OnSyncStateChange(line, state);
    }
}

// Called by HandleMessage for a message without a valid line, before it is traced and dropped. It
// does nothing here.
void TCapiDispatch::BeforeDispatch(TCapiMessageRecord&) {}

// Called by CheckRequestTimeouts with the kind, message number and line number of an expired
// request. It does nothing here.
void TCapiDispatch::RequestTimeout(std::uint32_t, std::uint16_t, std::uint32_t) {}

// --- finding the line of a message ----------------------------------------------------------

std::uint32_t TCapiDispatch::firstLineOfController(std::uint32_t address) const {
    const std::uint32_t controller = InternalController(address);
    for (std::uint32_t i = 0; i < lineCount_; ++i) {
        const TCapiLine& line = *lines_[i];
        // A line that carries a PLCI or NCCI is in a call and is passed over, so controller
        // traffic does not land on it. Both controller values go through InternalController to be
        // compared in the same form.
        if (InternalController(line.Controller) == controller && line.PLCI == 0 && line.NCCI == 0) {
            return i + 1;
        }
    }
    return 0;
}

std::uint32_t TCapiDispatch::findLineByPlci(std::uint32_t address) const {
    // Addresses up to 255 hold a controller number and no PLCI.
    if (address <= 255) {
        return firstLineOfController(address);
    }
    // The low 16 bits of an NCCI are the PLCI it belongs to, so both kinds of address work here:
    // 0x00010101 and 0x0101 each search for PLCI 0x0101. Idle lines are skipped.
    const std::uint32_t plci = InternalController(address & 0xFFFF);
    for (std::uint32_t i = 0; i < lineCount_; ++i) {
        if (lines_[i]->IsBusy() && InternalController(lines_[i]->PLCI) == plci) {
            return i + 1;
        }
    }
    return 0;
}

std::uint32_t TCapiDispatch::findLineByNcci(std::uint32_t address) const {
    const std::uint32_t ncci = InternalController(address);
    for (std::uint32_t i = 0; i < lineCount_; ++i) {
        if (lines_[i]->IsBusy() && InternalController(lines_[i]->NCCI) == ncci) {
            return i + 1;
        }
    }
    // When no busy line holds this NCCI, perhaps because it has not been stored yet, the call is
    // still found by the PLCI in its low half.
    return findLineByPlci(address);
}

std::uint32_t TCapiDispatch::takePendingLine(std::uint16_t messageNumber) {
    // Lookup and removal happen under one lock, so two threads cannot both take the same request.
    // The methods called here lock pendingMutex_ again, so it has to be a recursive mutex.
    std::lock_guard lock(pendingMutex_);
    const std::uint32_t line = FindPendingRequest(messageNumber);
    if (line != 0) {
        RemovePendingRequest(messageNumber);
    }
    return line;
}

// How each message finds its line and which handler takes it. A message that is in no row,
// or whose row finds no line, goes to its controller's line when it is controller-level
// traffic (INFO, FACILITY, MANUFACTURER) or a confirmation of a command that is not a call's;
// a call-level confirmation that matches no call is dropped: handing it to the controller
// line would turn that line into a call.
const TCapiDispatch::TDispatchEntry* TCapiDispatch::FindDispatchEntry(std::uint8_t command,
                                                                      std::uint8_t subcommand) {
    using D = TCapiDispatch;
    using L = TLineLookup;
    // Columns: command, subcommand, how the line is found, whether the controller's line is used
    // when that fails, and the handler. A null handler means the message is recognised and traced
    // but nothing else is done with it.
    static constexpr TDispatchEntry kTable[] = {
        {kCommandConnect, kCapiInd, L::ByPlci, false, &D::HandleConnectInd},
        {kCommandConnectActive, kCapiInd, L::ByPlci, false, &D::HandleConnectActiveInd},
        {kCommandDisconnect, kCapiInd, L::ByPlci, false, &D::HandleDisconnectInd},
        {kCommandInfo, kCapiInd, L::ByPlci, true, &D::HandleInfoInd},
        {kCommandFacility, kCapiInd, L::ByPlci, true, &D::HandleFacilityInd},
        {kCommandConnectB3, kCapiInd, L::ByPlci, false, &D::HandleConnectB3Ind},
        {kCommandConnectB3Active, kCapiInd, L::ByNcci, false, &D::HandleConnectB3ActiveInd},
        {kCommandDisconnectB3, kCapiInd, L::ByNcci, false, &D::HandleDisconnectB3Ind},
        {kCommandDataB3, kCapiInd, L::ByNcci, false, &D::HandleDataB3Ind},
        {kCommandResetB3, kCapiInd, L::ByPlci, false, &D::HandleResetB3Ind},
        {kCommandConnectB3T90Active, kCapiInd, L::ByPlci, false, nullptr},
        {kCommandManufacturer, kCapiInd, L::ByPlci, true, &D::HandleManufacturerInd},
        {kCommandAlert, kCapiConf, L::ByPlci, false, &D::HandleAlertConf},
        {kCommandConnect, kCapiConf, L::ByPendingRequest, false, &D::HandleConnectConf},
        {kCommandConnectActive, kCapiConf, L::ByPlci, false, nullptr},
        {kCommandDisconnect, kCapiConf, L::ByPlci, false, &D::HandleDisconnectConf},
        {kCommandListen, kCapiConf, L::None, true, &D::HandleListenConf},
        {kCommandInfo, kCapiConf, L::ByPlci, true, &D::HandleInfoConf},
        {kCommandSelectBProtocol, kCapiConf, L::ByPlci, false, &D::HandleSelectBProtocolConf},
        {kCommandFacility, kCapiConf, L::ByPlciOrPendingRequest, true, &D::HandleFacilityConf},
        {kCommandConnectB3, kCapiConf, L::ByPlci, false, &D::HandleConnectB3Conf},
        {kCommandConnectB3Active, kCapiConf, L::ByPlci, false, nullptr},
        {kCommandDisconnectB3, kCapiConf, L::ByNcci, false, &D::HandleDisconnectB3Conf},
        {kCommandDataB3, kCapiConf, L::ByNcci, false, &D::HandleDataB3Conf},
        {kCommandResetB3, kCapiConf, L::ByPlci, false, &D::HandleResetB3Conf},
        {kCommandConnectB3T90Active, kCapiConf, L::ByPlci, false, nullptr},
        {kCommandManufacturer, kCapiConf, L::ByPlciOrPendingRequest, true,
         &D::HandleManufacturerConf},
    };
    const auto find = [](std::uint8_t c, std::uint8_t s) -> const TDispatchEntry* {
        for (const TDispatchEntry& entry : kTable) {
            if (entry.Command == c && entry.Subcommand == s) {
                return &entry;
            }
        }
        return nullptr;
    };
    // Every message is looked up twice on its way, a call's data most of all: by the coder's
    // message index, without walking the table.
    static const std::array<const TDispatchEntry*, kCapiMessageTableSize> kByIndex = [&] {
        std::array<const TDispatchEntry*, kCapiMessageTableSize> rows{};
        for (const TDispatchEntry& entry : kTable) {
            const int index = CapiCommandIndex(entry.Command, entry.Subcommand);
            if (index >= 0 && rows[static_cast<std::size_t>(index)] == nullptr) {
                rows[static_cast<std::size_t>(index)] = &entry;
            }
        }
        return rows;
    }();
    const int index = CapiCommandIndex(command, subcommand);
    // A negative index means the coder has no slot for the pair, so the table is searched row by
    // row. Either way a null result means there is no row.
    return index >= 0 ? kByIndex[static_cast<std::size_t>(index)] : find(command, subcommand);
}

// Not a pure lookup: a match by message number uses up the pending request, so a second call for
// the same CONNECT_CONF would no longer find it. Call it once per received message.
std::uint32_t TCapiDispatch::FindLineForMessage(const TCapiMessageRecord& r) {
    const std::uint32_t address = r.Address;
    const TDispatchEntry* entry = FindDispatchEntry(r.Command, r.Subcommand);
    // Only a PLCI or NCCI (an address above a controller's) names a call; a CONNECT_CONF
    // belongs to the line that asked for the call, whatever its address (a refused request
    // may carry the controller's).
    const bool callAddress = address > 255;
    std::uint32_t line = 0;
    switch (entry != nullptr ? entry->Lookup : TLineLookup::None) {
        case TLineLookup::ByPendingRequest:
            line = takePendingLine(r.Messagenumber);
            break;
        case TLineLookup::ByPlci:
            line = callAddress ? findLineByPlci(address) : 0;
            break;
        case TLineLookup::ByNcci:
            line = callAddress ? findLineByNcci(address) : 0;
            break;
        case TLineLookup::ByPlciOrPendingRequest:
            if (callAddress) {
                line = findLineByPlci(address);
                // The address is tried first; the message number helps only when no line holds
                // that PLCI. Message number 0 is skipped, as AddPendingRequest returns it for
                // failure and does not hand it out.
                if (line == 0 && r.Messagenumber != 0) {
                    line = takePendingLine(r.Messagenumber);
                }
            }
            break;
        case TLineLookup::None:
            break;
    }
    if (line != 0) {
        return line;
    }
    // Without a table row, a confirmation goes to the controller and an indication does not. The
    // low byte of the address is the controller: an unmatched INFO_IND for 0x0201 goes to the
    // first free-standing line of controller 1.
    const bool toController =
        entry != nullptr ? entry->ControllerFallback : r.Subcommand == kCapiConf;
    return toController ? firstLineOfController(address & 0xFF) : 0;
}

void TCapiDispatch::HandleMessage(TCapiMessageRecord& record) {
    std::uint32_t line = FindLineForMessage(record);
    // The CONNECT_IND of a new call matches no line yet, so it gets the first idle line that
    // accepts its CIP value. If there is none, the message is traced and dropped.
    if (!IsValidLine(line) && record.Command == kCommandConnect && record.Subcommand == kCapiInd) {
        line = FindFreeLineForCip(record.CIPValue);
    }
    if (!IsValidLine(line)) {
        BeforeDispatch(record);
    }
    TraceRecord(record, line);
    // Info values below 0x100 are not failures: the request was accepted, perhaps with a remark.
    // Only higher values are traced as errors.
    if (record.Subcommand == kCapiConf && record.Info >= 0x100 && TraceWanted()) {
        Trace(formatText("Error in %s_%s: %s", GetCommandName(record.Command).c_str(),
                         GetSubcommandName(record.Subcommand).c_str(),
                         GetInfoText(record.Info).c_str()));
    }
    if (!IsValidLine(line)) {
        return;
    }
    // The number was checked just above, so GetLine does not throw here. Subcommands other than
    // confirmation and indication reach no handler.
    TCapiLine& target = GetLine(line);
    if (record.Subcommand == kCapiConf) {
        DispatchConfirmation(target, record);
    } else if (record.Subcommand == kCapiInd) {
        DispatchIndication(target, record);
    }
    ReleaseLine(line);
}

void TCapiDispatch::DispatchIndication(TCapiLine& line, TCapiMessageRecord& r) {
    dispatchToHandler(line, r);
}

void TCapiDispatch::DispatchConfirmation(TCapiLine& line, TCapiMessageRecord& r) {
    dispatchToHandler(line, r);
}

// Looks the row up again, since FindLineForMessage returns only the line. A missing row or null
// handler ends the matter quietly, also for messages that fell back to the controller's line.
void TCapiDispatch::dispatchToHandler(TCapiLine& line, TCapiMessageRecord& r) {
    const TDispatchEntry* entry = FindDispatchEntry(r.Command, r.Subcommand);
    if (entry != nullptr && entry->Handler != nullptr) {
        (this->*entry->Handler)(line, r);
    }
}

// --- pending requests -------------------------------------------------------------------------

std::uint16_t TCapiDispatch::NextMessageNumber() {
    std::lock_guard lock(pendingMutex_);
    // Adding 4081 to a counter of 0 to 59999 keeps 0 out of the numbers, which leaves it free to
    // mean failure. This method does not check whether a number is still held; AddPendingRequest
    // does.
    messageCounter_ = (messageCounter_ + 1) % kMessageNumberCount;
    return static_cast<std::uint16_t>(messageCounter_ + 0x0FF1);
}

void TCapiDispatch::ResetMessageNumbers() {
    std::lock_guard lock(pendingMutex_);
    // The next number is 4082 again. Pending requests and their held numbers stay, so
    // AddPendingRequest steps over those still in use.
    messageCounter_ = 0;
}

std::uint16_t TCapiDispatch::AddPendingRequest(std::uint32_t kind, std::uint32_t lineNumber,
                                               std::uint32_t timeOut) {
    // Held across the whole search, so that no other thread can claim a number between the test
    // and the set. NextMessageNumber takes the same mutex again.
    std::lock_guard lock(pendingMutex_);
    // One round of the numbers at most: requests whose confirmation never came may hold
    // every one of them.
    for (int tries = 0; tries < kMessageNumberCount; ++tries) {
        const std::uint16_t number = NextMessageNumber();
        if (!heldNumbers_.test(number)) {
            // heldNumbers_ mirrors pending_: a number is marked exactly while its entry is in the
            // list. It is indexed by the number itself, so it has to reach 64080. Each removal
            // must clear the mark, or the number is lost for later requests.
            heldNumbers_.set(number);
            pending_.push_back(
                TPendingRequest{number, kind, lineNumber, tickCountOf(clock().nowMs()), timeOut});
            return number;
        }
    }
    Trace(
        "Request not initiated: every message number is held by a request awaiting its "
        "confirmation");
    // Callers must treat 0 as a request that was not recorded.
    return 0;
}

void TCapiDispatch::RemovePendingRequest(std::uint16_t messageNumber) {
    std::lock_guard lock(pendingMutex_);
    // An unknown number is ignored, so removing a request twice does no harm.
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const TPendingRequest& p) {
        return p.MessageNumber == messageNumber;
    });
    if (it != pending_.end()) {
        heldNumbers_.reset(it->MessageNumber);
        pending_.erase(it);
    }
}

std::uint32_t TCapiDispatch::FindPendingRequest(std::uint16_t messageNumber) const {
    std::lock_guard lock(pendingMutex_);
    for (const auto& p : pending_) {
        if (p.MessageNumber == messageNumber) {
            return p.LineNumber;
        }
    }
    return 0;
}

std::size_t TCapiDispatch::PendingRequestCount() const {
    std::lock_guard lock(pendingMutex_);
    return pending_.size();
}

// Expires at most one request per call, the first in the list that is due; others that are due
// wait for later ticks.
void TCapiDispatch::CheckRequestTimeouts() {
    TPendingRequest expired;
    {
        std::lock_guard lock(pendingMutex_);
        const TickCount now = tickCountOf(clock().nowMs());
        const auto it =
            std::find_if(pending_.begin(), pending_.end(), [&](const TPendingRequest& p) {
                // A timeout of 0 means the request never expires. One started at tick 1000 with a
                // timeout of 5000 is due from tick 6000 on.
                return p.TimeOut > 0 && ticksBetween(p.StartTick, now) >= p.TimeOut;
            });
        if (it == pending_.end()) {
            return;
        }
        // Copied out because erasing destroys the entry, and its fields are needed after the lock
        // is gone.
        expired = *it;
        heldNumbers_.reset(it->MessageNumber);
        pending_.erase(it);
    }
    // Called outside the block that holds the lock, so an override that takes long does not hold
    // up threads that need the pending list.
    RequestTimeout(expired.Kind, expired.MessageNumber, expired.LineNumber);
}

// --- sending and tracing --------------------------------------------------------------------

std::uint16_t TCapiDispatch::PutRecord(TCapiMessageRecord& record) {
    if (SendGate()) {
        TraceRecord(record, 0);
    }
    return TCapiCore::PutRecord(record);
}

void TCapiDispatch::TraceRecord(const TCapiMessageRecord& record, std::uint32_t lineNumber) {
    if (!TraceWanted()) {
        return;
    }
    const bool received = record.Subcommand == kCapiConf || record.Subcommand == kCapiInd;
    // Comes before the data check below, so even a data block that found no line leaves a notice
    // in the trace.
    if (received && !IsValidLine(lineNumber)) {
        DoTrace(formatText("%s_%s: no Line found (%.8x)", GetCommandName(record.Command).c_str(),
                           GetSubcommandName(record.Subcommand).c_str(), record.Address));
    }
    // Data blocks are otherwise not traced, neither sent nor received.
    if (record.Command == kCommandDataB3) {
        return;
    }
    // Manufacturer messages are traced from their raw bytes, and only when manufacturerTrace_ is
    // on.
    if (record.Command == kCommandManufacturer) {
        TraceMessageOut(record.Message);
        return;
    }
    DoTrace(FormatRecordTrace(record, "\r\n"));
    if (record.Subcommand == kCapiInd) {
        if (record.Command == kCommandInfo) {
            TCapiReadStruct element;
            // The information element is parsed as a CAPI struct first, so the Q.931 text is built
            // from its contents without the length prefix.
            element.Parse(record.InfoElement);
            DoTrace("  =>" + Q931InfoNumberText(record.InfoNumber, element.Data()));
        } else if (record.Command == kCommandDisconnect) {
            DoTrace("  Reason: " + GetInfoText(record.Reason));
        } else if (record.Command == kCommandDisconnectB3) {
            DoTrace("  ReasonB3: " + GetInfoText(record.Reason_B3));
        }
    }
    DoTrace("");
}

void TCapiDispatch::TraceMessageOut(std::span<const std::uint8_t> message) {
    if (!manufacturerTrace_ || message.empty() || !TraceWanted()) {
        return;
    }
    TCapiMessageRecord record;
    // The bytes are decoded afresh into a local record. If that fails, only the closing empty line
    // is traced.
    if (DecodeMessage(record, message) == CapiCodingStatus::Ok) {
        std::string text;
        CapiMessageTraceText(record, text, "\r\n");
        DoTrace(text);
        std::span<const std::uint8_t> data;
        if (record.Command == kCommandManufacturer &&
            DecodeManufacturerHeader(message, data) == 0) {
            DoTrace("  ManuSpecificData: " + CapiHexDump(data));
        }
    }
    DoTrace("");
}

}  // namespace korvane
