// The answering machine's new recordings in the call journal: a call whose recording is
// marked new counts while its file still lies in the message folder. The telephone window's
// message count and the tray's new-message icon both show it.
#pragma once

#include <string>

namespace korvane {

class TJISDNCallLogTable;

int CountNewRecordings(const TJISDNCallLogTable& journal, const std::string& messageDir);

}  // namespace korvane
