#pragma once
// The client side of the control socket: sends command lines to a running simulator and
// prints each reply, so that a script can drive the simulator it started in the background.

#include <ostream>
#include <string>
#include <vector>

namespace isdnsim {

// Sends each of `lines` to the control socket at `path` and writes the reply lines to
// `out`. Returns 0 when every reply ended in "ok", 1 when one ended in "error" (the rest
// are not sent), 3 when no simulator listens at `path` (the reason goes to `errors`).
int sendControlLines(const std::string& path, const std::vector<std::string>& lines,
                     std::ostream& out, std::ostream& errors);

}  // namespace isdnsim
