// A call as the journal keeps it: what the daemon hands to the call log when a call ends, and
// what the file of the calls in progress holds of a call that is still up.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/date_time.h"
#include "foundation/party_number.h"
#include "foundation/records/call_log_records.h"

namespace korvane {

struct TCallEntry {
    TCapiPartyNumber Own;     // the called own number, or the one a call went out with
    TCapiPartyNumber Remote;  // the caller, or the number dialled
    TDateTime Start = 0;
    TJDeflectionInfo Deflection;
    std::uint16_t Reason = 0;
    std::string Name;       // Windows-1252, as the lookup found it
    std::string ExtraName;  // the lookup's second text
    std::uint8_t Direction = 0;
    std::int32_t Duration = 0;  // connected seconds, 0 when never connected
    std::int32_t RunTime = 0;   // seconds from the set-up on
    double Charge = 0;
    std::string Recording;  // the file a recording of the call went to
    bool VoiceBox = false;  // the recording is the answering machine's
};

// Appends the entry to the call log: its id, or kNoRecordId.
std::int32_t AddCallEntry(TJISDNCallLogTable& log, const TCallEntry& entry);

// The entry of a journal record (the run time, not stored, from `runTime`).
TCallEntry CallEntryOf(const TJISDNCallLogData& record, std::int32_t runTime);

}  // namespace korvane
