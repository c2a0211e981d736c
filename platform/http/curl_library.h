// The HTTP library, libcurl, loaded at run time and bound by entry name: where it is
// missing the program still runs, without the features that fetch documents.
//
// The library is loaded once per process, at the first question, and stays loaded until
// the process ends (libcurl's global state may only be set up and torn down once).
#pragma once

#include <string>

namespace korvane::platform {

// The library file: $KORVANE_CURL_LIBRARY when set (tests name a missing file to see the
// program without it), else "libcurl.so.4".
std::string curlLibraryFileName();

// True when the library is loaded and every entry the HTTP requests use was found.
bool curlLibraryAvailable();

// Why the library is not available ("" when it is).
std::string curlLibraryProblem();

}  // namespace korvane::platform
