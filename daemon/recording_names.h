// Names of the files that recordings of calls go into. Names are built from numbers, names
// and the call's start; whatever a caller's name or a network's number holds, the result is
// one plain file name inside the recording folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace korvane {

// One file name: no path separators, no NUL or other control characters, none of the
// characters file names on other systems refuse (\ / : * ? " < > |), no leading dots or
// blanks, no trailing dots or blanks.
std::string SanitizeFileName(std::string_view name);

struct TRecordingNameParts {
    std::uint8_t Convention = 0;  // 0 "tape" + number, 1..3 from the call's data
    bool AddPrefix = false;
    std::uint8_t Kind = 0;  // 0 recording ("REC - "), 1 voice box ("VM - ")
    bool Mp3 = false;
    std::string OwnNumber;
    std::string Number;  // the plain number text
    std::string Name;
    TDateTime Start = 0;
};

// The full path of the first free file for a recording in `folder`; empty when no name can
// be made or the name would leave the folder.
std::string BuildRecordingFileName(const std::string& folder, const TRecordingNameParts& parts);

}  // namespace korvane
