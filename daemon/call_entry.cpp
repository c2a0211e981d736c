/*
 * Converts between a call entry and the call log's records, in both directions.
 * EncodeCallsInProgress and DecodeCallsInProgress use the pair to carry calls through a temporary
 * log table.
 */
#include "daemon/call_entry.h"

namespace korvane {

std::int32_t AddCallEntry(TJISDNCallLogTable& log, const TCallEntry& entry) {
    return log.AddCall(entry.Own, entry.Remote, entry.Start, entry.Deflection, entry.Reason,
                       entry.Name, entry.ExtraName, entry.Direction, entry.Duration, entry.RunTime,
                       entry.Charge, entry.Recording, entry.VoiceBox);
}

TCallEntry CallEntryOf(const TJISDNCallLogData& record, std::int32_t runTime) {
    TCallEntry entry;
    entry.Own = record.Party1;
    entry.Remote = record.Party2;
    entry.Start = record.Time;
    entry.Deflection = record.Deflection;
    entry.Reason = record.Reason;
    entry.Name = record.Text1.Str();
    entry.ExtraName = record.Text2.Str();
    entry.Direction = record.Direction;
    entry.Duration = record.Duration;
    // The record has no run time to give back. DecodeCallsInProgress passes the value it read from
    // the list ahead of the table's bytes.
    entry.RunTime = runTime;
    entry.Charge = record.Charge();
    entry.Recording = record.Message.Str();
    entry.VoiceBox = record.VoiceBoxMessage;
    return entry;
}

}  // namespace korvane
