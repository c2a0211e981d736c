// Names of the files that recordings of calls go into. Names are built from numbers, names
// and the call's start; whatever a caller's name or a network's number holds, the result is
// one plain file name inside the recording folder, in UTF-8 as the file system names files,
// and no longer than the folder's file system takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace korvane {

// One file name from Windows-1252 text: no path separators, no NUL or other control
// characters (nor the five bytes Windows-1252 leaves undefined), none of the characters file
// names on other systems refuse (\ / : * ? " < > |), no leading dots or blanks, no trailing
// dots or blanks.
std::string SanitizeFileName(std::string_view name);

// Whether a file name on disk (UTF-8, or the Windows-1252 bytes of an older recording) is
// one that SanitizeFileName could have made: no separator, control character or refused
// character, no dot or blank at either end.
bool IsPlainFileName(std::string_view name);

struct TRecordingNameParts {
    std::uint8_t Convention = 0;  // 0 "tape" + number, 1..3 from the call's data
    bool AddPrefix = false;
    std::uint8_t Kind = 0;  // 0 recording ("REC - "), 1 voice box ("VM - ")
    bool Mp3 = false;
    std::string OwnNumber;  // the texts are Windows-1252
    std::string Number;     // the plain number text
    std::string Name;
    TDateTime Start = 0;
};

// The full path of the first free file for a recording in `folder` (as the file system
// names it): the name in UTF-8, cut at a whole character so that it fits the folder's
// limit of a file name in bytes (NAME_MAX) with its extension and number, and the whole
// path fits `maxPathBytes`. Empty when no name can be made or the name would leave the
// folder.
std::string BuildRecordingFileName(const std::string& folder, const TRecordingNameParts& parts,
                                   std::size_t maxPathBytes = 4095);

}  // namespace korvane
