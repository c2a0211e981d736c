#pragma once
// File helpers of kvaudio: whole input files and outputs that appear only when complete.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"

namespace korvane::kvaudio {

// The bytes of a file; throws ToolError with the file-open text ("File not found", ...).
std::vector<std::uint8_t> readWholeFile(const std::string& path);

// Opens a file to be read front to back in pieces of any size, at most maxBytes in all;
// throws ToolError as readWholeFile does.
void openInPieces(const std::string& path, std::size_t maxBytes, platform::FileInPieces& in);

// Appends up to `bytes` more bytes of the file to `out`; throws ToolError when it fails.
void readPiece(platform::FileInPieces& in, std::vector<std::uint8_t>& out, std::size_t bytes);

// Calls write with a temporary name beside target and renames it to target when write
// returns true; otherwise (or when it throws) the temporary file is removed. So a failed
// run leaves no output and never damages an older file of that name.
void writeThroughTemporary(const std::string& target,
                           const std::function<bool(const std::string& temporary)>& write);

// Whether anything (a file, a link, a folder, ...) stands at path.
bool pathTaken(const std::string& path);

// Removes an output that the tool made and could not finish: only a regular file, and only
// when nothing stood at path before the tool began (takenBefore = pathTaken then).
void removeUnfinished(const std::string& path, bool takenBefore);

}  // namespace korvane::kvaudio
