// Programs that show something to the user outside the telephone (a help page or a web page
// in the browser, through xdg-open) are started as its children, with an argument vector,
// never through a shell, and with no signal blocked.
//
// The exec's failure is known at once. The child is then watched on Qt's loop: when it ends
// it is reaped, so that no defunct process stays behind whether or not the system's first
// process reaps orphans, and an end with a status other than 0 reaches `failed` (xdg-open
// ends with 3 or 4 when no program on the system opens the page). Without Qt's loop on the
// calling thread, or without process descriptors (Linux before 5.3), the program is left to
// the system, detached, and its end is not reported.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvane {

// The program that ended and its exit status (128 + the signal for one a signal ended).
using TViewerFailed = std::function<void(const std::string& program, int exitStatus)>;

// The program ended with status 0: it showed what it was given.
using TViewerSucceeded = std::function<void()>;

// Starts argv[0] (looked up on PATH when it names no folder) with the rest as its
// arguments, its standard input, output and error on /dev/null (a browser's or xdg-open's
// chatter stays out of the terminal the telephone was started from) and no other descriptor
// of the telephone's. 0 when it started, else the
// errno of the failure. `succeeded` runs when it ends with status 0; where its end cannot be
// watched, at once after a start.
int LaunchViewer(const std::vector<std::string>& argv, TViewerFailed failed = {},
                 TViewerSucceeded succeeded = {});

// How many started programs are watched that have not ended yet.
int WatchedViewers();

}  // namespace korvane
