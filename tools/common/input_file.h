// A file a tool is given to read, checked so that its message names what is wrong with it:
// a FIFO, a device or a folder in its place is named as such, not as a missing file or an
// unknown input error.
#pragma once

#include <string>

namespace korvane::tools {

// Empty when `path` is a regular file the user may read. Otherwise the reason, for example
// "it does not exist", "it is a FIFO (named pipe), not a regular file" or "it cannot be read:
// Permission denied".
std::string inputFileProblem(const std::string& path);

}  // namespace korvane::tools
