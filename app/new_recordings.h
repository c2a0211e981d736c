// The answering machine's new recordings in the call journal: a message the machine took,
// marked new, counts while its file still lies in the message folder. A recording the user
// made of a call is no message. The telephone window's
// message count and the tray's new-message icon both show it.
#pragma once

#include <string>

namespace korvane {

class TJISDNCallLogTable;

int CountNewRecordings(const TJISDNCallLogTable& journal, const std::string& messageDir);

}  // namespace korvane
