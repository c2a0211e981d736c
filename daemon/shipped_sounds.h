// The sound files the telephone ships in its program folder (the tones of the sound card and
// the answering machine's default announcement and beep) and their language variants: a
// language module's folder (data/lang/isdn_uk/ for English) may hold a file of the same
// name, which stands in for the program folder's file while that language is in force.
#pragma once

#include <string>

#include "foundation/string_table.h"

namespace korvane {

// `file` as the language `module` has it: when `file` lies in `programDir` and the module's
// folder holds a file of the same name, that file; otherwise `file` unchanged (a user's own
// file elsewhere, the program's own language, a file the module does not translate).
std::string LanguageVariantOf(const std::string& file, const std::string& programDir,
                              const ResModule& module);

}  // namespace korvane
