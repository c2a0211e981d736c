// The trace switch that every program's start shares: "-D" or "/D" as the first argument.
#pragma once

namespace korvane {

// When the first argument is "-D" or "/D" (compared in upper case), starts the trace
// (StartDebug) and takes the argument out of argv (argc one less, argv[argc] stays null), so
// that the program's own options never see it. Returns whether the switch was given.
bool StartDebugFromArguments(int& argc, char** argv);

}  // namespace korvane
