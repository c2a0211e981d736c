// The process-wide diagnostic trace: "debug.txt" in the user's data folder
// ($XDG_DATA_HOME/Korvane 2/), one line per call, CR LF line ends, no time stamp.
//
// The trace is off until StartDebug. Each DebugWrite opens, appends and closes the file,
// so the last line survives a crash. The first I/O failure switches the trace off for the
// rest of the run, silently: the trace never interrupts the program. All functions are
// thread-safe; lines from different threads never interleave within a line.
#pragma once

#include <functional>
#include <string>

namespace korvane {

// The trace path: userDataDir() joined with "debug.txt".
std::string GetDebugFileName();
// Creates the trace folder and creates (or empties) the file; the trace is on when that
// worked.
void StartDebug();
// Appends `text` (Windows-1252) and CR LF when the trace is on, then passes the text to the
// debug hook.
void DebugWrite(const std::string& text);
bool DebugEnabled();
// The path in use; empty before StartDebug and after a write failure.
std::string DebugFileName();

// The debug hook, called with every line written.
using TDebugHook = std::function<void(const std::string& text)>;
void SetDebugHook(TDebugHook hook);
void CallDebugHook(const std::string& text);
void ClearDebugHook();

// Switches the trace off and forgets the path (process end; tests).
void StopDebug();

}  // namespace korvane
