// Starting the program from the command line in the provider's INI file: split into an
// argument vector (never handed to a shell) and started detached, so that the telephony
// service neither waits for it nor keeps a child to reap.
#pragma once

#include <string>
#include <vector>

namespace korvane::tsp {

// The words of a command line: blanks separate them; double quotes group blanks into a
// word and are removed.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The executable that `program` names: itself when it holds a "/", else the first match on
// PATH. Empty when there is none that may be run.
std::string FindProgram(const std::string& program);

// Starts `argv` (UTF-8) detached: an intermediate child starts the program and ends at once,
// and is reaped here; the program itself is reaped by the system's reaper when it ends. It
// gets /dev/null as its standard input, output and error, and no other descriptor.
// False (with `error`) when the program cannot be found or no process could be made.
bool StartDetached(const std::vector<std::string>& argv, std::string& error);

}  // namespace korvane::tsp
