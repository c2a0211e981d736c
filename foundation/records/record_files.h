// Whole-file reads and crash-safe whole-file writes for the record store's table files.
#pragma once

#include <string>

#include "foundation/records/record_stream.h"

namespace korvane {

// The largest table file that is read (a journal of many years stays far below it).
inline constexpr std::size_t kMaxTableFileSize = std::size_t{1} << 30;

// Reads a regular file whole. Throws ERecordStoreError naming the file and the cause.
RecordBytes ReadTableFile(const std::string& fileName);

// The lists are the user's own data: a new table file is readable by its owner only.
inline constexpr unsigned kNewTableFileMode = 0600;

// Writes Bytes to a temporary file in the target's folder (created when missing), flushes it
// to disk and renames it over the target, so that a crash or a full disk leaves either the
// old or the new file, never a cut one. An existing file keeps its mode; a symbolic link is
// written through. The temp files of saves that died are removed first. Throws
// ERecordStoreError naming the file and the cause.
void WriteTableFile(const std::string& fileName, const RecordBytes& bytes);

}  // namespace korvane
