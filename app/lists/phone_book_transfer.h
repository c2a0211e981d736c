// The phone book as a text file: one entry a line, "name;number;speed dial;category", lines
// ended by CR LF, in Windows-1252. The speed dial is empty for none, else the key's digit
// plus 10 for the Shift bank and 20 for the Alt bank (0..29). A ';' or a line break inside a
// text would split the entry, so the export writes each as ',' or a blank: every entry stays
// one line, and an import reads back what the export wrote.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/atomic_file.h"

namespace korvane {

class TJTelefonbuchData;
class TJTelefonbuchTable;

// The line of an entry (without its line end).
std::string PhoneBookExportLine(const TJTelefonbuchData& entry);
// The speed-dial field: empty, or 0..29.
std::string SpeedDialField(const TJTelefonbuchData& entry);
// Sets an entry's speed dial from the field: 0..29 gives the key (digit + 1) and the bank;
// anything else (empty, not a number, out of range) none.
void SetSpeedDialFromField(TJTelefonbuchData& entry, const std::string& field);

// Writes the live entries sorted by name, through a temporary file that replaces the file
// only when it is complete.
platform::IoResult ExportPhoneBook(TJTelefonbuchTable& table, const std::filesystem::path& file);

struct TPhoneBookImport {
    bool Opened = false;         // the file could be read
    platform::IoResult Failure;  // why not
    int Imported = 0;            // entries added
    int Shortened = 0;           // entries with a text longer than its field, cut to the field
};
// Appends an entry for every line of the file (in one update of the table). A file in UTF-8
// is read as such; any other as Windows-1252.
TPhoneBookImport ImportPhoneBook(TJTelefonbuchTable& table, const std::string& file);

}  // namespace korvane
