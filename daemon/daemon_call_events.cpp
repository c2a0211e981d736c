// What the daemon does when a telephone line changes: caller names, the rules for incoming
// calls, a command's file once the dialled call is connected, and the journal entry and
// journal line of every finished call.
#include <algorithm>
#include <cerrno>

#include "audio/file/recording_repair.h"
#include "capi/core.h"
#include "capi/info_texts.h"
#include "daemon/call_charge.h"
#include "daemon/calls_in_progress.h"
#include "daemon/calls_left_behind_text.h"
#include "daemon/daemon_texts.h"
#include "daemon/isdn_daemon.h"
#include "daemon/journal_line.h"
#include "daemon/links/line_status_record.h"
#include "daemon/links/remote_transmitter.h"
#include "daemon/lookup/db_file_telephony.h"
#include "daemon/sound_handler.h"
#include "foundation/format.h"
#include "foundation/records/call_log_records.h"
#include "foundation/text.h"
#include "foundation/trace.h"
#include "foundation/user_error.h"

namespace korvane {

namespace {

// The engine's line events.
constexpr std::uint8_t kEventCallEnded = 1;
constexpr std::uint8_t kEventSetup = 2;
constexpr std::uint8_t kEventDConnected = 3;
constexpr std::uint8_t kEventConnected = 5;

constexpr std::size_t kPartyDigits = 25;
// A recording the killed program was writing that the next start cannot mend.
constexpr std::uint32_t MSG_RECORDING_NOT_MENDED = 48505;

}  // namespace

void TISDNDaemon::CapiSyncStateChange(TCapiLine& line, std::uint8_t event) {
    const std::uint32_t number = line.LineNumber;
    TDaemonLineData* data = LineData(number);
    if (data != nullptr && line.LineType == kLineCall) {
        data->UpdateText();
        switch (event) {
            case kEventSetup:
                data->JournalId = kNoJournalId;
                if (line.IsIncomingCall()) {
                    if (!data->Resolved && !data->ResolveCallerName(true) && helper_) {
                        // Nothing found quickly: the full lookup follows through the helper
                        // window.
                        platform::postMessage(helper_->handle(), WM_DAEMON_RESOLVECALLER,
                                              reinterpret_cast<platform::WParam>(this), number);
                    }
                    if (telephony_->AcceptsCall(line.CalledNumber, line.CallingNumber)) {
                        IncomingCallRules(line);
                    }
                } else {
                    data->ResolveCallerName(true);
                }
                break;
            case kEventDConnected:
                data->ResolveCallerName(true);
                break;
            case kEventConnected:
                data->ResolveCallerName(true);
                // The party hears the file once it answered; the B channel that the exchange's
                // in-band tone brings up before is not the party's yet.
                if (postDialFile_.Armed && !postDialFile_.Done && postDialFile_.Line == number &&
                    !line.InBandFromExchange()) {
                    postDialFile_.Done = true;
                    if (!engine_->SendFile(number, postDialFile_.FileName)) {
                        CapiError(
                            formatText("Die Datei '%s' kann auf Leitung %u nicht "
                                       "abgespielt werden.",
                                       PathForText(postDialFile_.FileName).c_str(), number));
                    }
                }
                break;
            case kLineSuspended:
                parkedCalls_.Parked(line, *data, CallEntryFor(line, *data));
                break;
            case kLineResumed:
                if (parkedCalls_.TakeBack(line, *data)) {
                    data->UpdateText();
                }
                break;
            case kEventCallEnded:
                // The file was for the call that was dialled with it: a call that never
                // connected (busy, no answer, refused) takes it along, and the next caller on
                // the line hears nothing of it.
                if (postDialFile_.Armed && postDialFile_.Line == number) {
                    postDialFile_ = PostDialFile{};
                }
                // A parked call ends on its line, not in the network: it is journaled when it
                // ends after being taken back, or at the stop.
                if (!parkedCalls_.WentIntoThePark(number)) {
                    JournalCall(line, *data);
                }
                break;
            case kLineIdle:
                parkedCalls_.LineIdle(number);
                break;
            default:
                break;
        }
        if (sound_ && data->AudioSlot != 0) {
            sound_->LineEvent(data->AudioSlot, number, event);
        }
        data->NotifyAllChanged(false);
        SendLineState(*data);
        KeepCallsInProgress(true);
        // A call that connected counts its seconds from now on.
        ArmCallSecondTimer();
        providerCall_.LineChanged(line);
        if (providerCall_.Due() && updateThread_) {
            updateThread_->WakeUp();
        }
    }
    NotifyLineChanged(number);
}

void TISDNDaemon::SendLineState(const TDaemonLineData& data) {
    if (!remote_->EnableBroadcast()) {
        return;
    }
    TLineStatusRecord record;
    record.Active = active_ ? 1 : 0;
    record.Line = data.Line();
    record.CallState = data.CallStateCode;
    record.CallStateText = data.StateText;
    record.ShortText2 = data.StatusText1;
    record.ShortText3 = data.StatusText2;
    record.MsnNumber = data.OwnNumberText;
    record.MsnName = data.MsnName;
    record.LongText3 = data.StatusText3;
    record.PartyNumber = data.DialledText;
    record.LongText5 = data.StatusText4;
    record.PartyName = data.CallerName;
    remote_->SendLineState(record);
}

void TISDNDaemon::IncomingCallRules(TCapiLine& line) {
    if (!options_.IniAutoAnswerActive()) {
        return;
    }
    for (const std::string& msn : {options_.IniAutoAnswerMsn1(), options_.IniAutoAnswerMsn2(),
                                   options_.IniAutoAnswerMsn3()}) {
        if (!msn.empty() && telephony_->NumberMatches(line.CalledNumber, msn) == 0) {
            engine_->AnswerCall(line.LineNumber, 0, 0);
            return;
        }
    }
}

const TJVoiceBoxData* TISDNDaemon::VoiceBoxProfileFor(const TCapiLine&) {
    return nullptr;
}

std::optional<TCallEntry> TISDNDaemon::CallEntryFor(const TCapiLine& line,
                                                    const TDaemonLineData& data,
                                                    TCallSeconds seconds) {
    const bool incoming = line.Outgoing == 0;
    TCallEntry entry;
    if (incoming) {
        entry.Remote = line.CallingNumber;
    } else {
        entry.Remote.Digits = data.DialledText.substr(0, kPartyDigits);
    }
    if (!options_.Journal) {
        return std::nullopt;
    }
    if (incoming ? !telephony_->AcceptsCall(line.CalledNumber, line.CallingNumber)
                 : entry.Remote.Digits.empty()) {
        return std::nullopt;
    }
    // Tick counts wrap after 49 days: differences in 32 bits stay right across the wrap.
    const std::uint32_t now = CallTimeNow();
    const std::uint32_t rounding = seconds == TCallSeconds::Nearest ? 500 : 0;
    const auto secondsSince = [&](std::uint32_t tick) {
        return static_cast<std::int32_t>(((now - tick) + rounding) / 1000);
    };
    entry.RunTime = std::max(secondsSince(line.SetupTick), 0);
    if (line.ConnectTick != 0) {
        entry.Duration = std::max(secondsSince(line.ConnectTick), 1);
    }
    if (const auto target = engine_->DeflectedTo(line.LineNumber)) {
        entry.Deflection.Deflected = true;
        entry.Deflection.Number = *target;
    }
    // Party1 is the own number: the called one of an incoming call, the one an outgoing call
    // went out with.
    entry.Own = line.OwnNumber();
    entry.Start = line.SetupTime;
    entry.Reason = static_cast<std::uint16_t>(line.GetReason(kReasonDisconnect));
    entry.Name = data.CallerName;
    entry.ExtraName = data.ExtraNameText;
    entry.Direction = line.Outgoing;
    entry.Charge = CallCharge(line.ChargeUnits, line.EndOfCallCharge,
                              telephony_->Charge().ToDouble(), telephony_->Currency())
                       .Amount;
    entry.Recording = data.RecordingFileName;
    // The kind is set with every name the machine is given for a call it might take; only a
    // recording made marks the call as the machine's message.
    entry.VoiceBox = data.RecordingKind == 1 && !data.RecordingFileName.empty();
    return entry;
}

void TISDNDaemon::JournalCall(const TCapiLine& line, TDaemonLineData& data) {
    if (const auto entry = CallEntryFor(line, data)) {
        if (const std::int32_t id = JournalEntry(*entry); id != kNoRecordId) {
            data.JournalId = static_cast<std::uint32_t>(id);
        }
    }
}

std::int32_t TISDNDaemon::JournalEntry(const TCallEntry& entry) {
    const std::int32_t id = AddCallEntry(*callLog_, entry);
    if (id == kNoRecordId) {
        return id;
    }
    const auto& record = static_cast<const TJISDNCallLogData&>(callLog_->CurrentRecord());
    SaveJournalEntry(record);
    options_.WriteJournalLine(CallLogJournalLine(record, JournalTextContext()), record.Time);
    return id;
}

void TISDNDaemon::KeepCallsInProgress(bool durable) {
    if (!callsInProgress_) {
        return;
    }
    // The lines are read until the engine frees them: the release at a stop ends the calls
    // one after the other, and each stays on disk until its own entry is written.
    std::vector<TCallEntry> calls;
    const std::uint32_t lines = std::min(engine_->LineCount(), kLineCount);
    for (std::uint32_t number = 1; number <= lines; ++number) {
        const TDaemonLineData* data = lineData_[number].get();
        const std::uint8_t state = engine_->GetLineState(number);
        // A line in state 1 has just been journaled; it is idle at once.
        if (data == nullptr || state == kLineIdle || state == kLineDisconnected) {
            continue;
        }
        const TCapiLine& line = engine_->GetLine(number);
        if (line.LineType == kLineCall) {
            if (auto entry = CallEntryFor(line, *data, TCallSeconds::Nearest)) {
                calls.push_back(std::move(*entry));
            }
        }
        engine_->ReleaseLine(number);
    }
    const std::vector<TCallEntry> parked = parkedCalls_.Entries();
    calls.insert(calls.end(), parked.begin(), parked.end());
    const platform::IoResult kept = callsInProgress_->Keep(calls, durable);
    // Said once, not at every second of the call: the failure is known before it is said, as
    // a window may hold the message open (a modal box) while the seconds go on.
    const bool newFailure = !kept.ok() && kept.detail != callsInProgressFailure_;
    callsInProgressFailure_ = kept.ok() ? std::string() : kept.detail;
    if (newFailure) {
        NotifyTrace("Journal", kept.detail);
        DatabaseError("Journal",
                      ResText1(MSG_CALLS_NOT_KEPT, FileFailureText(GetResModule(), kept)));
    }
    // The second's tick may come late on a busy machine: while calls are up, their times on
    // disk are renewed often enough that a kill loses less than a second of them.
    const bool holding = callsInProgress_->Holding();
    if (helper_ && holding != keepCallsTimerOn_) {
        if (holding) {
            loop_.setTimer(helper_->handle(), kKeepCallsTimer, kKeepCallsEveryMs);
        } else {
            loop_.killTimer(helper_->handle(), kKeepCallsTimer);
        }
        keepCallsTimerOn_ = holding;
    }
}

void TISDNDaemon::JournalCallsLeftBehind() {
    if (Unsaveable(*callLog_)) {
        // Journaled only where they are kept: their files wait for a start that can save the
        // journal.
        DebugWrite("D:Calls left behind wait for a journal that can be saved");
        return;
    }
    TCallsLeftBehind left = TCallsLeftBehind::Find(DatabaseDir);
    for (const TCallsFileProblem& problem : left.Problems()) {
        DatabaseError("Journal", CallsLeftBehindText(problem, EnglishTexts()));
    }
    for (TCallEntry call : left.Calls()) {
        call.Reason = kReasonEndedWithTheProgram;
        // A recording the killed program was still writing gets a header that tells all it
        // holds; a finished one is only read.
        if (!call.Recording.empty()) {
            MendRecordingLeftBehind(call.Recording);
        }
        // A start killed after it journaled the calls and before it removed their file has
        // left them in the journal already.
        if (!JournalHoldsCallLeftBehind(call)) {
            JournalEntry(call);
        }
    }
    for (const TCallsFileProblem& problem : left.Remove()) {
        DatabaseError("Journal", CallsLeftBehindText(problem, EnglishTexts()));
    }
}

bool TISDNDaemon::JournalHoldsCallLeftBehind(const TCallEntry& call) const {
    // The newest entries come last; the start that journaled the call read nothing after it.
    for (std::size_t i = callLog_->RecordCount(); i-- > 0;) {
        const auto& entry = static_cast<const TJISDNCallLogData&>(callLog_->GetRecord(i));
        if (entry.Reason == kReasonEndedWithTheProgram && entry.Time == call.Start &&
            entry.Direction == call.Direction && entry.Party1.Digits == call.Own.Digits &&
            entry.Party2.Digits == call.Remote.Digits) {
            return true;
        }
    }
    return false;
}

void TISDNDaemon::JournalCallNotTaken(const TCapiPartyNumber& called,
                                      const TCapiPartyNumber& calling) {
    if (!options_.Journal || !telephony_->AcceptsCall(called, calling)) {
        return;
    }
    TCallEntry entry;
    entry.Own = called;
    entry.Remote = calling;
    entry.Start = NowDateTime();
    entry.Reason = kReasonNoFreeLine;
    entry.Direction = 0;
    FindNameForNumber(calling, true, true, entry.ExtraName, entry.Name);
    JournalEntry(entry);
}

void TISDNDaemon::MendRecordingLeftBehind(const std::string& path) {
    const TRecordingRepairResult repair = MendUnfinishedRecording(path);
    DebugWrite("D:Recording \"" + path + "\": " + repair.Detail);
    // A recording the user has removed since is no loss to report.
    if (repair.Result == TRecordingRepair::Failed && repair.ErrorNumber != ENOENT) {
        const ResModule language = GetResModule();
        ServiceError("Recording",
                     ModuleResText(language, MSG_RECORDING_NOT_MENDED, PathForText(path),
                                   SystemErrorText(language, repair.ErrorNumber)));
    }
}

TJournalTextContext TISDNDaemon::JournalTextContext() const {
    TJournalTextContext context;
    context.NumberText = [this](const TCapiPartyNumber& n) { return telephony_->NumberToText(n); };
    context.ReasonText = [this](std::uint16_t reason) { return CallEndText(reason); };
    context.DeflectedFormat =
        EnglishTexts() ? "Call deflected --> %1." : "Anruf weitergeleitet --> %1.";
    return context;
}

std::string TISDNDaemon::CallEndText(std::uint16_t reason) const {
    if (reason == kReasonNoFreeLine) {
        return EnglishTexts() ? "Not taken: no line was free (another call was on it)"
                              : "Nicht angenommen: keine Leitung war frei (ein anderer Anruf war "
                                "darauf)";
    }
    if (reason == kReasonEndedWithTheProgram) {
        return EnglishTexts() ? "The program ended unexpectedly during the call (time up to then)"
                              : "Das Programm endete unerwartet w\xE4hrend des Anrufs (Dauer bis "
                                "dahin)";
    }
    // An ordinary end of a call leaves the message empty.
    if (InfoIsNoError(reason)) {
        return std::string();
    }
    return EnglishTexts() ? GetInfoTextEnglish(reason) : GetInfoTextGerman(reason);
}

}  // namespace korvane
