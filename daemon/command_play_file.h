// The sound file that a command's -P switch plays into the call it dials. Such a command may
// come from another program (the remote control, a second start, the provider links), so the
// telephone plays only its own sound files: those below the message folder and below the
// program folder (its tones and announcements and their language variants). A name without
// a folder is looked for in the message folder first, then in the program folder. A link is
// judged by the file it leads to.
#pragma once

#include <string>

#include "foundation/string_table.h"

namespace korvane {

struct TCommandPlayFile {
    // The file to play (its whole path, links resolved); empty when refused.
    std::string path;
    // Why it is refused, in the language asked for: the file, what is wrong with it, the
    // folders the telephone plays from.
    std::string refusal;
};

// `language` gives the system's reasons (errors.txt) in the language of `english`.
TCommandPlayFile ResolveCommandPlayFile(const std::string& name, const std::string& messageDir,
                                        const std::string& programDir, bool english,
                                        const ResModule& language = {});

}  // namespace korvane
