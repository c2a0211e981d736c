/*
 * Keeps the display texts of one telephone line up to date and tells the host which kind of text
 * changed. UpdateText takes a fresh snapshot of the line, derives the texts from its state and the
 * change since LastState, then sends what is pending through NotifyAllChanged. ResolveCallerName
 * builds on the numbers UpdateText stored, so it belongs after it. The timed text runs beside this
 * with its own end time, and its expiry depends on UpdateTimedText being called.
 */
#include "daemon/line_data.h"

#include "capi/line.h"
#include "daemon/call_charge.h"
#include "foundation/string_tools.h"

namespace korvane {

TDaemonLineData::TDaemonLineData(TLineDataHost& host, std::uint32_t line)
    : host_(host), line_(line) {}

void TDaemonLineData::Changed(std::uint32_t kind) {
    host_.NotifyLineData(line_, kind);
}

void TDaemonLineData::announce(std::uint32_t kind) {
    Changed(kLineDataBegin);
    Changed(kind);
    Changed(kLineDataEnd);
}

// IsChanged collects the edits of clearCall, UpdateText and ResolveCallerName, so several changed
// fields cost one bracketed round. With force the round goes out even when nothing is pending.
void TDaemonLineData::NotifyAllChanged(bool force) {
    if (!IsChanged && !force) {
        return;
    }
    for (std::uint32_t kind : {kLineDataBegin, kLineDataNumbers, kLineDataNames, kLineDataTime1,
                               kLineDataTime2, kLineDataCharge, kLineDataState, kLineDataEnd}) {
        Changed(kind);
    }
    IsChanged = false;
}

// Leaves the timed text alone, so a message about the end of the call can outlive the return to
// idle. It sends nothing itself; the caller must follow with NotifyAllChanged.
void TDaemonLineData::clearCall() {
    Resolved = false;
    PresetName.clear();
    PlainNumberText.clear();
    CallerName.clear();
    DescribedNumber.clear();
    ExtraNameText.clear();
    OwnNumberText.clear();
    MsnName.clear();
    DialledText.clear();
    DisplayName.clear();
    StateText.clear();
    CallStateCode = 0;
    StateTextFlag = false;
    RecordingFileName.clear();
    RecordingKind = 0;
    DirectionText.clear();
    IsChanged = true;
}

// A missing registration overrides every state. During setup the direction decides: 0 gives 1, 1
// gives 2, and another value gives -1.
std::int32_t TDaemonLineData::callStateCode(const TLineSnapshot& s) {
    if (!s.registered) {
        return -1;
    }
    switch (s.state) {
        case kLineIdle:
            return 0;
        case kLineDisconnected:
            return 4;
        case kLineSetup:
            return s.direction == 0 ? 1 : s.direction == 1 ? 2 : -1;
        case kLineConnected:
            return 3;
        case kLineDisconnecting:
        case kLineDisconnectingB:
            return 4;
        default:
            return -1;
    }
}

void TDaemonLineData::UpdateText() {
    const TLineSnapshot s = host_.LineSnapshot(line_);
    // Clears only on the step into idle; a PresetName set while the line is already idle survives
    // further updates.
    if (s.state == kLineIdle && LastState != kLineIdle) {
        clearCall();
    } else if (s.state == kLineDisconnected) {
        // Dropping the old text first means nothing stale stays when none of the cases below
        // applies.
        ClearTimedText();
        if (!s.supplText.empty()) {
            // A supplementary service that failed says why the call ended.
            ShowTimedText(s.supplText, -1);
        } else if (s.direction == 1 && (!s.everConnected || s.callKind == kCallKindEnded) &&
                   !s.endText.empty()) {
            ShowTimedText(s.endText, -1);
        } else if (s.endOfCallCharge) {
            // The network's charge would be gone with the line's texts at once.
            ShowTimedText((host_.EnglishLanguage() ? "Charges: " : "Geb\xFChren: ") + ChargeText(),
                          -1);
        }
    } else if (s.state == kLineSetup) {
        // A text of the exchange's in-band information stays while that runs.
        if (s.callKind < kEarlyB3Active || s.callKind > kEarlyB3Disconnect) {
            ClearTimedText();
        }
        if (s.direction == 1) {
            DirectionText = "OUT";
        } else {
            const std::string number = host_.NumberText(s.calling);
            // The call is announced again while it rings (the machine takes it, the language
            // changes): what the caller lookup made of its number stays.
            if (number != DialledText || DisplayName.empty()) {
                DisplayName = number;
            }
            // Must follow the comparison above, which needs the number of the previous
            // announcement.
            DialledText = number;
            PlainNumberText = number;
            OwnNumberText = host_.NumberText(s.called);
            IsChanged = true;
            DirectionText = "IN";
        }
    }
    UpdateChargeText();
    UpdateTimeTexts();
    StateTextFlag = false;
    StateText = s.stateText;
    CallStateCode = callStateCode(s);
    // StateText was just reloaded from the snapshot, so repeated updates never nest the brackets.
    if (s.scriptRunning) {
        StateText = (host_.EnglishLanguage() ? "Rec (" : "AB (") + StateText + ")";
    }
    if (s.state != LastState) {
        IsChanged = true;
    }
    // Stored last, because the idle test at the top and the change test above both need the
    // previous state.
    LastState = s.state;
    NotifyAllChanged(false);
}

void TDaemonLineData::UpdateChargeText() {
    ChargeTextValue = ChargeText();
    announce(kLineDataCharge);
}

// Both texts are stored before the first notification, so a host that reads them in response sees
// a matching pair.
void TDaemonLineData::UpdateTimeTexts() {
    const std::string t1 = TimeText(0);
    const std::string t2 = TimeText(1);
    const bool changed1 = t1 != TimeText1;
    const bool changed2 = t2 != TimeText2;
    TimeText1 = t1;
    TimeText2 = t2;
    if (changed1) {
        Changed(kLineDataBegin);
        Changed(kLineDataTime1);
        Changed(kLineDataTime2);
        Changed(kLineDataEnd);
    } else if (changed2) {
        Changed(kLineDataTime2);
    }
}

std::string TDaemonLineData::TimeText(int format) {
    const TLineSnapshot s = host_.LineSnapshot(line_);
    if (s.state != kLineConnected || s.connectTick == 0) {
        return {};
    }
    // Tick counts are 32-bit and wrap; the difference stays right across the wrap.
    const std::uint32_t now = host_.CallTimeNow();
    // Example: a connect tick of 4294967000 and a current tick of 1704 differ by 2000, which gives
    // 2 seconds.
    const std::uint32_t seconds = (now - s.connectTick) / 1000;
    return SecondsToTimeStr(seconds, format == 0);
}

std::string TDaemonLineData::ChargeText() {
    const TLineSnapshot s = host_.LineSnapshot(line_);
    // The units counted so far while an outgoing call is connected; the network's charge at
    // the end of a call, once it came, until the line is idle.
    const bool shown =
        s.endOfCallCharge ? s.state != kLineIdle : s.state == kLineConnected && s.direction == 1;
    if (!shown) {
        return {};
    }
    return CallChargeText(
        CallCharge(s.chargeUnits, s.endOfCallCharge, host_.ChargePerUnit(), host_.CurrencyText()),
        host_.EnglishLanguage());
}

// A negative duration selects DefaultDuration. The clock counts milliseconds: 5 seconds from 20000
// ends at 25000. A text already showing is replaced without a removal notice.
void TDaemonLineData::ShowTimedText(const std::string& text, int seconds) {
    const Millis duration = seconds < 0 ? DefaultDuration : static_cast<Millis>(seconds);
    TimedText = text;
    TimedTextStart = host_.LineClock().nowMs();
    TimedTextEnd = TimedTextStart + duration * 1000;
    TimedTextActive = 1;
    announce(kLineDataTimedShown);
}

// With force, the present condition is announced again, shown or removed. An expired text is
// announced as removed once, by ClearTimedText.
void TDaemonLineData::UpdateTimedText(bool force) {
    if (TimedTextActive != 0) {
        if (host_.LineClock().nowMs() >= TimedTextEnd) {
            ClearTimedText();
        } else if (force) {
            announce(kLineDataTimedShown);
        }
    } else if (force) {
        announce(kLineDataTimedRemoved);
    }
}

// Returns silently when no text is active, so UpdateText can call it on each pass without flooding
// the host.
void TDaemonLineData::ClearTimedText() {
    if (TimedTextActive == 0) {
        return;
    }
    TimedText.clear();
    TimedTextStart = 0;
    TimedTextEnd = 0;
    TimedTextActive = 0;
    announce(kLineDataTimedRemoved);
}

// Swaps the wording but keeps the end time. If another text has taken the place of the expected
// one, it stays.
void TDaemonLineData::ReplaceTimedText(const std::string& from, const std::string& to) {
    if (TimedTextActive == 0 || TimedText != from || from == to) {
        return;
    }
    TimedText = to;
    announce(kLineDataTimedShown);
}

bool TDaemonLineData::ResolveCallerName(bool quick) {
    const TLineSnapshot s = host_.LineSnapshot(line_);
    // The own number is the calling one on an outgoing call, otherwise the called one. Its name is
    // not looked up again once Resolved is set.
    if (!Resolved) {
        MsnName = host_.FindMsnName(s.direction == 1 ? s.calling : s.called);
    }
    TCapiPartyNumber remote;
    const bool incoming = s.direction != 1;
    if (incoming) {
        remote = s.calling;
    } else {
        remote.Digits = PlainNumberText.substr(0, 25);
    }
    std::string extra, name;
    const bool found = host_.FindNameForNumber(remote, incoming, quick, extra, name);
    CallerName = found ? name : std::string();
    ExtraNameText = found ? extra : std::string();
    // A preset name beats the lookup, but the return value and ExtraNameText still reflect what
    // the lookup found.
    if (!PresetName.empty()) {
        CallerName = PresetName;
    }
    const std::string remoteText = host_.NumberText(remote);
    DescribedNumber = host_.DescribeNumber(remoteText, 0);
    DisplayName = !CallerName.empty() ? CallerName : host_.DescribeNumber(remoteText, 2);
    // Without a stored number the call stays unresolved even after a hit; clearCall resets the
    // flag for the next call.
    if (found && !PlainNumberText.empty()) {
        Resolved = true;
    }
    IsChanged = true;
    NotifyAllChanged(false);
    return found;
}

}  // namespace korvane
