// The recordings a call journal names. An entry's message is the file of the recording made
// during its call: the full path the program wrote, or (from older journals) a name in the
// message folder. Only a recording (a WAV or MP3 file) is ever opened: a relative name stays
// inside the message folder (".." and links that lead out of it are refused), and an
// absolute path is taken only in the form the program writes recordings (a plain file name
// with a recording's extension), so that a journal cannot make the program open any other
// file of the user.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

enum class TMessageCheck {
    Playable,  // a recording that exists
    None,      // the entry names no message
    Missing,   // the recording is not (any longer) there
    Refused,   // the name leads outside the message folder or to no recording
};

struct TMessagePath {
    TMessageCheck Check = TMessageCheck::None;
    // The file to open (links resolved) when playable; else the name as the entry gives it,
    // joined to the folder when relative.
    std::string Path;
};

TMessagePath ResolveMessagePath(const std::string& messageFolder, std::string_view name);

// Whether the entry's recording may be played: it exists and is one the program may open.
inline bool MessageFileExists(const std::string& messageFolder, std::string_view name) {
    return ResolveMessagePath(messageFolder, name).Check == TMessageCheck::Playable;
}

}  // namespace korvane
