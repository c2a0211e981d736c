// What a tool says when no CAPI could be reached: which configuration the Linux CAPI
// library read, where it pointed, and how to start the simulator instead. The library's
// own debug output stays off unless a tool is run with --verbose.
#pragma once

#include <string>

#include "capi/shared_lock/capi_config_file.h"
#include "tools/common/tool_language.h"

namespace korvane::tools {

// Several lines, each ending in a line feed: that no CAPI controller or simulator was
// reached, the file read and its REMOTE line, and how to start the simulator.
std::string capiUnreachableHint(ToolLanguage language);

// What `tool` prints when registering failed with the engine's `engineText` (UTF-8):
// "tool: " and its first line; when `unreachable` (no CAPI installed or registering
// refused), the hint follows.
std::string capiFailureMessage(const std::string& tool, const std::string& engineText,
                               bool unreachable, ToolLanguage language);

// Lets the CAPI library print its own debug output (for --verbose); it is silenced
// otherwise. Call before the library is loaded.
void keepCapiLibraryDebugOutput();

}  // namespace korvane::tools
