// The call journal as a text file: one call a line in the journal's text form (start,
// duration, charges, call class, own number, party's number, name, message; see
// daemon/journal_line.h), fields separated by ';', lines ended by CR LF, in Windows-1252,
// sorted by call class. A field that holds a double quote is quoted (the quote doubled), so
// that spreadsheet programs and CSV readers find the same fields.
#pragma once

#include <filesystem>
#include <string>

#include "daemon/journal_line.h"
#include "platform/base/atomic_file.h"

namespace korvane {

class TJISDNCallLogTable;

// A line of the journal's text form as the export writes it.
std::string JournalExportLine(const TJISDNCallLogData& record, const TJournalTextContext& context);

// Writes the live entries through a temporary file that replaces the file only when it is
// complete.
platform::IoResult ExportJournal(TJISDNCallLogTable& table, const std::filesystem::path& file,
                                 const TJournalTextContext& context);

}  // namespace korvane
