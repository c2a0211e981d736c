#pragma once

// Reading and saving the text file behind a table.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::platform {

// Files above this size are refused with kDbFileNoMemory: a table lives in memory whole.
inline constexpr std::size_t kMaxTableFileBytes = 64u << 20;

// Reads the whole file into text. Returns kDbFileOk, kDbFileNotFound, kDbFileCannotOpen (no
// permission, a folder, a FIFO or device), kDbFileIoError or kDbFileNoMemory; text is changed
// only on success.
std::int32_t readTableFile(const std::string& path, std::string& text);

// Replaces the file's content through a temporary file beside it and a rename, so the file
// is never seen half written. Keeps the file's permission bits and writes through a
// symbolic link to its target. Returns kDbFileOk or kDbFileCannotSave.
std::int32_t writeTableFile(const std::string& path, std::string_view text);

}  // namespace korvane::platform
