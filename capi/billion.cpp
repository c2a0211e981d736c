/*
 * Moves a Billion device's calls between handset, data and D-channel-only mode, and builds file
 * sending on top of that. From a connected line a change runs through the message handlers: B3 is
 * taken down, new protocols are selected, B3 is connected again, and the connected state completes
 * the change. A file transfer asks for data mode, starts the send when that mode is reached, and
 * returns to handset mode from the timer after the send has finished. Both are tracked in a
 * per-line record that is reset when the line goes idle. For other devices most overrides pass
 * straight to TCapiEicon.
 */
#include "capi/billion.h"

#include <algorithm>

#include "foundation/format.h"

namespace korvane {

namespace {

// Bytes of the volume requests: which volume, 0, the level x 8.
constexpr std::uint8_t kVolumeOutput = 3;
constexpr std::uint8_t kVolumeInput = 2;

// The request kinds that a Billion device takes at the call's PLCI, and those it also
// allows while B3 is down.
bool addressesTheCall(std::uint32_t kind) {
    return kind == fnSendDTMF || kind == fnSuspend || kind == fnHold;
}
bool allowedWithoutB3(std::uint32_t kind) {
    return kind == fnSendDTMF || kind == fnHold || kind == fnBegin3PTY ||
           kind == fnExplicitCallTransfer || kind == fnMakeln;
}

}  // namespace

TCapiBillion::TCapiBillion(TComponent* owner, Clock& clock) : TCapiEicon(owner, clock) {}

// The German texts are what the trace shows; a mode without a text, kPhoneModeNone included, gives
// an empty string and not a null pointer, so the result can go straight into formatText.
const char* TCapiBillion::PhoneModeName(std::uint8_t mode) {
    switch (mode) {
        case kPhoneModeHandset:
            return "Hörer=AN, Daten=AUS";
        case kPhoneModeData:
            return "Hörer=AUS, Daten=AN";
        case kPhoneModeDChannelOnly:
            return "DChannelOnly";
        default:
            return "";
    }
}

std::uint8_t TCapiBillion::CurrentMode(std::uint32_t line) const {
    return line < lines_.size() ? lines_[line].Current : std::uint8_t{kPhoneModeNone};
}

// A reference has to be returned even for a bad number, so anything above kMaxLines is answered
// with the record at kMaxLines. CurrentMode can say kPhoneModeNone instead.
const TCapiBillion::TFileTransfer& TCapiBillion::FileTransfer(std::uint32_t line) const {
    return lines_.at(std::min<std::size_t>(line, kMaxLines)).Transfer;
}

const TCapiBillion::TModeChange& TCapiBillion::ModeChange(std::uint32_t line) const {
    return lines_.at(std::min<std::size_t>(line, kMaxLines)).Change;
}

// The handlers use this to tell messages that belong to a mode change from those of ordinary call
// handling; nullptr means that the message is the base class's business alone. The pointer leads
// into the line's own record, so resetting the change also resets what the caller sees through it.
TCapiBillion::TModeChange* TCapiBillion::pendingChange(const TCapiLine& line) {
    if (!IsBillion() || line.LineNumber >= lines_.size()) {
        return nullptr;
    }
    TModeChange& change = mode(line).Change;
    return change.Pending && change.Line == line.LineNumber ? &change : nullptr;
}

// --- the phone-mode change ----------------------------------------------------------------------

void TCapiBillion::selectProtocols(TCapiLine& line, std::uint8_t requestedMode) {
    // Data mode selects protocols 1, 1, 0 and any other mode 0, 0, 0. The choice is stored in the
    // line as well as sent, and the configurations are emptied so that none set for the previous
    // protocols stays behind.
    const bool data = requestedMode == kPhoneModeData;
    line.B1Protocol = data ? 1 : 0;
    line.B2Protocol = data ? 1 : 0;
    line.B3Protocol = 0;
    for (const TCapiStructParam p : {kB1Configuration, kB2Configuration, kB3Configuration}) {
        line.SetStructParam(p, {});
    }
    CapiBProtocol protocol;
    protocol.B1protocol = line.B1Protocol;
    protocol.B2protocol = line.B2Protocol;
    protocol.B3protocol = line.B3Protocol;
    // The SELECT_B_PROTOCOL_CONF goes on with the change by the mark, and may come first.
    bool& sent = mode(line).Change.SelectSent;
    PutMarked([&] { sent = true; },
              [&] {
                  TCapiMessageRecord record;
                  return SelectBProtocolReq(record, CallAddress(line, line.PLCI),
                                            NextMessageNumber(), protocol);
              },
              [&] { sent = false; });
}

// Only starts the change: true means that it is under way, or could be in QueryMode, and the mode
// is reached later in the handlers. A connected line must lose B3 first, whereas a line with only
// its D channel up, in DeviceHandsetMode, can select protocols at once. Any other state gives
// status 11, as does a connected line whose earlier change is still pending.
bool TCapiBillion::InitiateModeChange(std::uint32_t n, std::uint8_t requestedMode) {
    if (!IsBillion()) {
        SetErrorCode(kCapiStatusInvalidLine);
        return false;
    }
    TCapiLine* line = BeginOperation(n, "Billion.InitiateModeChange");
    if (line == nullptr) {
        return false;
    }
    TModeChange& change = mode(*line).Change;
    const auto begin = [&] {
        change = TModeChange{};
        change.Pending = true;
        change.RequestedMode = requestedMode;
        change.Line = n;
    };
    if (DeviceHandsetMode && line->State == kLineDConnected) {
        if (!QueryMode) {
            begin();
            selectProtocols(*line, requestedMode);
        }
    } else if (line->State == kLineConnected) {
        if (change.Pending) {
            SetErrorCode(kCapiStatusInvalidState);
        } else if (!QueryMode) {
            Trace("Billion: InitiateModeChange");
            // The change is recorded before the request is put, because HandleDisconnectB3Ind
            // recognises it by this record; without it the loss of B3 would be treated as an
            // ordinary one. A refused request wipes the record again, or the line would refuse
            // later changes as pending.
            begin();
            // Only B3 goes: the call itself stays, unlike a hang-up.
            TCapiMessageRecord record;
            if (IsInfoOk(DisconnectB3Req(record, CallAddress(*line, line->NCCI),
                                         NextMessageNumber(), {}))) {
                change.B3DownSent = true;
            } else {
                change = TModeChange{};
                SetErrorCode(kCapiStatusRequestFailed);
            }
        }
    } else {
        SetErrorCode(kCapiStatusInvalidState);
    }
    return ErrorCode() == 0;
}

// The requested mode is copied out first because the reset erases it. The reset comes before the
// hook so that code run from there finds no change pending and can start the next one.
void TCapiBillion::completeChange(TCapiLine& line) {
    TLineMode& m = mode(line);
    const std::uint8_t reached = m.Change.RequestedMode;
    m.Current = reached;
    m.Change = TModeChange{};
    DoPhoneModeChanged(line, reached);
}

// Drives the file transfer from one stage to the next: reaching data mode starts the send,
// reaching handset mode clears the transfer record and so allows a new one. Started keeps a second
// arrival in data mode from sending the same file twice.
void TCapiBillion::DoPhoneModeChanged(TCapiLine& line, std::uint8_t reached) {
    Trace(formatText("Billion PhoneMode Line#%d: %s", line.LineNumber, PhoneModeName(reached)));
    TFileTransfer& transfer = mode(line).Transfer;
    if (!transfer.Active) {
        return;
    }
    if (reached == kPhoneModeHandset) {
        transfer = TFileTransfer{};  // the transfer is over
    } else if (reached == kPhoneModeData && !DeviceHandsetMode && !transfer.Started) {
        transfer.StartResult = StartSendFile(line.LineNumber, transfer.FileName, 0);
        transfer.Started = true;
    }
}

void TCapiBillion::HandleDisconnectB3Ind(TCapiLine& line, TCapiMessageRecord& r) {
    TModeChange* change = pendingChange(line);
    if (change == nullptr) {
        TCapiEicon::HandleDisconnectB3Ind(line, r);
        return;
    }
    // The line's own setting is put back after the base class has run, so that a later loss of B3
    // outside a mode change is again handled as the line was set up.
    const bool kept = line.KeepDChannel;
    line.KeepDChannel = true;  // B3 went down for the change, not to clear the call
    TCapiEicon::HandleDisconnectB3Ind(line, r);
    line.KeepDChannel = kept;
    // Handset and data mode both need protocols selected while B3 is down; the confirmation then
    // carries the change on in HandleSelectBProtocolConf.
    if (change->RequestedMode != kPhoneModeDChannelOnly) {
        selectProtocols(line, change->RequestedMode);
    } else {
        // Nothing more comes for this mode: B3 down is the mode reached.
        completeChange(line);
    }
}

void TCapiBillion::HandleSelectBProtocolConf(TCapiLine& line, TCapiMessageRecord& r) {
    // SelectSent separates the confirmation of the change's own request from one that answers
    // another selection. The base class sees the message in either case.
    if (TModeChange* change = pendingChange(line); change != nullptr && change->SelectSent) {
        // In DeviceHandsetMode no B3 connection follows, so the confirmation itself ends the
        // change and DoPhoneModeChanged is not called. Otherwise B3 is requested, and the change
        // stays pending until DoSyncStateChange reports the line connected.
        if (DeviceHandsetMode) {
            mode(line).Current = change->RequestedMode;
            *change = TModeChange{};
        } else {
            TCapiMessageRecord record;
            ConnectB3Req(record, CallAddress(line, r.Address), NextMessageNumber(), {});
            change->ConnectB3Sent = true;
        }
    }
    TCapiEicon::HandleSelectBProtocolConf(line, r);
}

void TCapiBillion::DoSyncStateChange(TCapiLine& line, std::uint8_t newState) {
    if (IsBillion() && line.LineNumber < lines_.size()) {
        // Going idle drops an unfinished change or transfer, so nothing of the old call reaches
        // the next one on this line and SyncTimerTick stops waiting for it.
        if (newState == kLineIdle) {
            TLineMode& m = mode(line);
            m.Change = TModeChange{};
            m.Transfer = TFileTransfer{};
            m.Current = kPhoneModeHandset;
        } else if (newState == kLineConnected) {
            // A pending change is completed before the D-channel-only change below is considered,
            // since InitiateModeChange refuses a connected line with one pending.
            if (pendingChange(line) != nullptr) {
                completeChange(line);
            }
            const std::uint8_t callKind = line.CallKind();
            if (DeviceHandsetMode && (callKind == 0 || callKind == 3)) {
                InitiateModeChange(line.LineNumber, kPhoneModeDChannelOnly);
            }
        }
    }
    TCapiEicon::DoSyncStateChange(line, newState);
}

// --- the file transfer --------------------------------------------------------------------------

bool TCapiBillion::StartFileTransfer(std::uint32_t n, const std::string& fileName) {
    if (!IsBillion()) {
        SetErrorCode(kCapiStatusInvalidLine);
        return false;
    }
    if (BeginOperation(n, "Billion.StartFileTransfer") == nullptr) {
        return false;
    }
    TFileTransfer& transfer = lines_.at(n).Transfer;
    if (DeviceHandsetMode || transfer.Active) {
        SetErrorCode(kCapiStatusInvalidState);
        return false;
    }
    // Asked only whether it could start: nothing is recorded that no send would finish.
    if (!InitiateModeChange(n, kPhoneModeData) || QueryMode) {
        return ErrorCode() == 0;
    }
    transfer = TFileTransfer{};
    transfer.Active = true;
    transfer.FileName = fileName;
    transfer.Requested = true;
    return true;
}

bool TCapiBillion::SendFile(std::uint32_t n, const std::string& fileName) {
    if (!IsBillion()) {
        return TCapiEicon::SendFile(n, fileName);
    }
    // The file is checked before the mode change, so one that cannot be sent does not cost the
    // call its B3 connection.
    if (BeginOperation(n, "Billion.SendFile") == nullptr || !CheckFileToSend(fileName)) {
        return false;
    }
    return StartFileTransfer(n, fileName);
}

void TCapiBillion::DoFunctionFinished(TCapiLine& line, std::uint32_t kind, std::uint32_t tag,
                                      bool failed) {
    TCapiEicon::DoFunctionFinished(line, kind, tag, failed);
    if (kind != fnWriteFile || !IsBillion() || line.LineNumber >= lines_.size()) {
        return;
    }
    // Only the first end of a send counts, whether it failed or not; both lead back to handset
    // mode. That change is left to SyncTimerTick, because blocks may still be in use at this
    // point, and the faster timer shortens the wait.
    TFileTransfer& transfer = mode(line).Transfer;
    if (!transfer.Active || transfer.Finished) {
        return;
    }
    transfer.Finished = true;
    Trace(failed ? "Billion BIPAC: Dateiübertragung durch Fehler beendet!"
                 : "Billion BIPAC: Dateiübertragung erfolgreich!");
    SetTimerFast();
}

void TCapiBillion::SyncTimerTick() {
    TCapiEicon::SyncTimerTick();
    if (!IsBillion()) {
        return;
    }
    for (std::uint32_t n = 1; n <= LineCount() && n < lines_.size(); ++n) {
        TLineMode& m = lines_[n];
        // Restored keeps the return to handset mode from being requested on each tick while the
        // change is running. The whole record is cleared once that mode is reached.
        if (!m.Transfer.Active || !m.Transfer.Finished || m.Transfer.Restored) {
            continue;
        }
        TCapiLine& line = GetLine(n);
        // The last block must have reached the line before the data mode goes; a line that
        // is not connected now waits (its transfer ends when it goes idle).
        if (line.CountBlocksInUse() != 0 || line.State != kLineConnected || m.Change.Pending) {
            SetTimerFast();
            continue;
        }
        // A refused change leaves Restored false, so the next tick tries again.
        m.Transfer.Restored = InitiateModeChange(n, kPhoneModeHandset);
    }
}

// --- volumes and audio --------------------------------------------------------------------------

bool TCapiBillion::sendVolume(std::uint8_t what, int level) {
    SetErrorCode(0);
    if (!IsBillion()) {
        SetErrorCode(kCapiStatusInvalidState);
        return false;
    }
    if (QueryMode) {
        return true;
    }
    // The level is held to 0..7 and then multiplied by 8, so level 5 is sent as 40, and 9 becomes
    // 7 and is sent as 56. The request names no line: the volume belongs to the device, not to one
    // call.
    const std::uint8_t bytes[] = {what, 0, static_cast<std::uint8_t>(std::clamp(level, 0, 7) * 8)};
    if (!IsInfoOk(PutRawRequest(ApplID(), 0, 1, kManufacturerBillion, bytes))) {
        SetErrorCode(kCapiStatusRequestFailed);
    }
    return ErrorCode() == 0;
}

bool TCapiBillion::SetOutputVolume(int level) {
    // The member keeps the level as given, even outside 0..7 or when the request is refused; just
    // the byte sent is limited.
    OutputVolume = level;
    return sendVolume(kVolumeOutput, level);
}

bool TCapiBillion::SetInputVolume(int level) {
    InputVolume = level;
    return sendVolume(kVolumeInput, level);
}

bool TCapiBillion::OpenAudio(std::uint32_t line) {
    // A Billion device gets no request here: the call reports success at once and leaves the
    // status as it was.
    return IsBillion() || TCapiEicon::OpenAudio(line);
}

bool TCapiBillion::CloseAudio(std::uint32_t line) {
    return IsBillion() || TCapiEicon::CloseAudio(line);
}

// --- what a Billion device does differently -----------------------------------------------------

void TCapiBillion::AfterRegister() {
    TCapiEicon::AfterRegister();
    if (!IsBillion()) {
        return;
    }
    // Runs after the base class so that these values are the ones that stay. They are what
    // selectProtocols stores for handset mode, the mode a line is given when it goes idle; lines
    // of other types keep their settings.
    for (std::uint32_t n = 1; n <= LineCount(); ++n) {
        TCapiLine& line = GetLine(n);
        if (line.LineType != kLineCall) {
            continue;
        }
        line.B1Protocol = line.B2Protocol = line.B3Protocol = 0;
        for (const TCapiStructParam p : {kB1Configuration, kB2Configuration, kB3Configuration}) {
            line.SetStructParam(p, {});
        }
    }
}

void TCapiBillion::HandleConnectActiveInd(TCapiLine& line, TCapiMessageRecord& r) {
    TCapiEicon::HandleConnectActiveInd(line, r);
    // The device does not connect B3 of a call it answered: this side does.
    if (IsBillion() && !line.B3Initiative()) {
        TCapiMessageRecord record;
        ConnectB3Req(record, CallAddress(line, r.Address), NextMessageNumber(), {});
    }
}

bool TCapiBillion::SelectBProtocol(TCapiLine& line) {
    // The device is recognised from the manufacturer in the profile here, not through IsBillion.
    // For a Billion device no protocol is selected at all: the step goes directly to connecting
    // B3.
    if (DeviceTypeOf(ProfileData().Manufacturer, false, true) != kDeviceBillion) {
        return TCapiEicon::SelectBProtocol(line);
    }
    if (DeviceHandsetMode) {
        return true;  // the device's telephone has the call: nothing to select
    }
    TCapiMessageRecord record;
    return IsInfoOk(
        ConnectB3Req(record, ExternalAddress(line.LineNumber, line.PLCI), NextMessageNumber(), {}));
}

void TCapiBillion::ConnectB3(std::uint32_t plci) {
    // The request is dropped without a status, since the device's own telephone carries the call
    // in this mode.
    if (!DeviceHandsetMode) {
        TCapiEicon::ConnectB3(plci);
    }
}

std::uint32_t TCapiBillion::GetFacilityAddress(std::uint32_t kind, TCapiLine& line) {
    return IsBillion() && addressesTheCall(kind) ? line.PLCI
                                                 : TCapiEicon::GetFacilityAddress(kind, line);
}

TLineStateSet TCapiBillion::GetAllowedLineStates(std::uint32_t kind, TLineStateSet defaultSet) {
    // The set holds one bit per line state. The bit for kLineDConnected is added to what the base
    // class allows, so no state is taken away, and the listed functions also work while
    // D-channel-only mode keeps B3 down.
    TLineStateSet allowed = TCapiEicon::GetAllowedLineStates(kind, defaultSet);
    if (IsBillion() && allowedWithoutB3(kind)) {
        allowed |= TLineStateSet{1} << kLineDConnected;
    }
    return allowed;
}

bool TCapiBillion::ListenToDTMF(std::uint32_t line, bool start, std::uint16_t tone,
                                std::uint16_t gap) {
    if (!IsBillion()) {
        return TCapiEicon::ListenToDTMF(line, start, tone, gap);
    }
    // Refused for starting and stopping alike, with a status, so the caller can tell this from a
    // failed request.
    SetErrorCode(kCapiStatusSupplNotSupported);
    return false;
}

}  // namespace korvane
