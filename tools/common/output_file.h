// A file a tool is about to write, checked before any work starts: a recording that
// cannot be written is an error before the call is placed, not a silent loss after it.
#pragma once

#include <string>

namespace korvane::tools {

// Empty when `path` can be written: its folder exists and lets the user create the file,
// or the file exists as a regular file the user may write. Otherwise the reason, for
// example "the folder \"/x\" does not exist". A file made to find out is removed again.
std::string outputFileProblem(const std::string& path);

// The message a tool prints for such a problem: cannot write "PATH": REASON.
std::string outputFileMessage(const std::string& path, const std::string& problem);

}  // namespace korvane::tools
