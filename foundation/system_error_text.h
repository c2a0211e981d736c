// The cause of a failed system call as the user reads it: the string tables word the common
// ones in the user's language (a full disk, a name too long, no permission), each with what
// to do; any other is named by its number and the system's own words.
#pragma once

#include <string>

#include "foundation/string_table.h"

namespace korvane {

// The text of errno `errorNumber` from `module` (null: the program's own German texts).
std::string SystemErrorText(const ResModule& module, int errorNumber);

}  // namespace korvane
