/*
 * Carries a call's line record and display texts over the time it spends parked in the network. A
 * request first notes its identity on the line; Parked then files a snapshot under that identity
 * in a map shared by all lines, and TakeBack finds it there and copies it onto the line that
 * asked. Requests live per line and end with LineIdle, while snapshots last until they are taken
 * back, replaced or cleared.
 */
#include "daemon/parked_calls.h"

namespace korvane {

void TParkedCalls::ParkRequested(std::uint32_t line, const std::string& identity) {
    // Slot 0 of the array is unused: line numbers run from 1 to 17 in an array of 18, and others
    // are ignored.
    if (valid(line)) {
        lines_[line].park = identity;
    }
}

void TParkedCalls::UnparkRequested(std::uint32_t line, const std::string& identity) {
    if (valid(line)) {
        lines_[line].unpark = identity;
    }
}

// Needs ParkRequested first, since the key is read from the line's slot. A second park under the
// same identity replaces the first snapshot.
void TParkedCalls::Parked(const TCapiLine& line, const TDaemonLineData& data,
                          std::optional<TCallEntry> entry) {
    const std::uint32_t n = line.LineNumber;
    if (!valid(n)) {
        return;
    }
    lines_[n].parked = true;
    Call call;
    call.entry = std::move(entry);
    call.calledNumber = line.CalledNumber;
    call.callingNumber = line.CallingNumber;
    call.outgoing = line.Outgoing;
    call.setupTime = line.SetupTime;
    call.connectTime = line.ConnectTime;
    call.setupTick = line.SetupTick;
    call.connectTick = line.ConnectTick;
    call.chargeUnits = line.ChargeUnits;
    call.ownNumberText = data.OwnNumberText;
    call.msnName = data.MsnName;
    call.dialledText = data.DialledText;
    call.displayName = data.DisplayName;
    call.plainNumberText = data.PlainNumberText;
    call.callerName = data.CallerName;
    call.describedNumber = data.DescribedNumber;
    call.extraNameText = data.ExtraNameText;
    call.presetName = data.PresetName;
    call.directionText = data.DirectionText;
    call.recordingFileName = data.RecordingFileName;
    call.recordingKind = data.RecordingKind;
    call.resolved = data.Resolved;
    // A park without an identity of its own (the network's default) is kept all the same.
    parked_[lines_[n].park] = std::move(call);
}

bool TParkedCalls::WentIntoThePark(std::uint32_t line) const {
    return valid(line) && lines_[line].parked;
}

bool TParkedCalls::TakeBack(TCapiLine& line, TDaemonLineData& data) {
    const std::uint32_t n = line.LineNumber;
    if (!valid(n)) {
        return false;
    }
    const auto found = parked_.find(lines_[n].unpark);
    if (found == parked_.end()) {
        return false;
    }
    // This refers into the map, so the erase has to stay after the last copy.
    const Call& call = found->second;
    // The resumed call counts as placed by the engine; its direction, parties and times are
    // those of the call that was parked. A connection that comes keeps the connect tick.
    line.CalledNumber = call.calledNumber;
    line.CallingNumber = call.callingNumber;
    line.Outgoing = call.outgoing;
    line.SetupTime = call.setupTime;
    line.ConnectTime = call.connectTime;
    line.SetupTick = call.setupTick;
    line.ConnectTick = call.connectTick;
    line.ChargeUnits = call.chargeUnits;
    data.OwnNumberText = call.ownNumberText;
    data.MsnName = call.msnName;
    data.DialledText = call.dialledText;
    data.DisplayName = call.displayName;
    data.PlainNumberText = call.plainNumberText;
    data.CallerName = call.callerName;
    data.DescribedNumber = call.describedNumber;
    data.ExtraNameText = call.extraNameText;
    data.PresetName = call.presetName;
    data.DirectionText = call.directionText;
    data.RecordingFileName = call.recordingFileName;
    data.RecordingKind = call.recordingKind;
    data.Resolved = call.resolved;
    data.IsChanged = true;
    // Once erased, the call no longer appears in Entries, and a repeated take-back finds nothing.
    parked_.erase(found);
    lines_[n].unpark.clear();
    return true;
}

// Also resets the parked flag, so WentIntoThePark must be asked before this. The snapshot stays in
// the map.
void TParkedCalls::LineIdle(std::uint32_t line) {
    if (valid(line)) {
        lines_[line] = LineRequests{};
    }
}

// Calls parked without a journal entry are skipped; the rest come in the order of their identities
// and stay parked.
std::vector<TCallEntry> TParkedCalls::Entries() const {
    std::vector<TCallEntry> out;
    for (const auto& [identity, call] : parked_) {
        if (call.entry) {
            out.push_back(*call.entry);
        }
    }
    return out;
}

void TParkedCalls::Clear() {
    parked_.clear();
    lines_ = {};
}

}  // namespace korvane
