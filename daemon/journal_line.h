// The text forms of a call-journal entry: the line of "kv_journal.txt" and what the
// windows show. Fields are joined by ';'; a ';' or a line break inside a field would split
// the record, so each becomes ',' or a blank, as does every other control character a
// caller's name may bring (an escape sequence would drive the terminal that shows the log).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/records/call_log_records.h"

namespace korvane {

// The reason of a journal entry that the telephone wrote for a call it did not see end: the
// call was up when the program was killed, and its connected time runs up to the program's
// last sign of life. CAPI gives no info value of class 0x3F, so no network reason is taken
// for it.
inline constexpr std::uint16_t kReasonEndedWithTheProgram = 0x3FFF;
// The reason of a journal entry for a call the network offered while every line that could
// take it was busy: the telephone left it to other devices, and it was never shown.
inline constexpr std::uint16_t kReasonNoFreeLine = 0x3FFE;

struct TJournalTextContext {
    // A party number as shown (the number lookup's text of it).
    std::function<std::string(const TCapiPartyNumber&)> NumberText;
    // The text of a CAPI reason or cause; empty for one that is kept silent.
    std::function<std::string(std::uint16_t)> ReasonText;
    // "Anruf weitergeleitet --> %1." in the user's language.
    std::string DeflectedFormat;
};

// Start time ("dd.mm.yyyy hh:nn:ss"), duration, charge, class letter, own number, remote
// number, name, and the deflection text or the reason's text.
std::string CallLogRecordToText(const TJISDNCallLogData& record,
                                const TJournalTextContext& context);
// The record's text, its total run time and its recording's file name.
std::string CallLogJournalLine(const TJISDNCallLogData& record, const TJournalTextContext& context);

// A field that stays one field of one line.
std::string JournalField(std::string text);

}  // namespace korvane
