#pragma once
// Appends to a file whose content a program knows, without rewriting it: the bytes go at the
// end the program last saw, only while the file is still that file with that size, and are on
// the disk before the append returns. A file another program replaced, or one whose end an
// earlier append left cut, is refused untouched, so that the caller can save it whole instead
// (temp file + rename, atomic_file.h).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/base/atomic_file.h"

namespace korvane::platform {

// Which file a path named, and how long it was, when it was last read or written whole.
struct FileMark {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
};

// The mark of the file that `path` names now (a symbolic link is marked as itself, so that
// no append follows it).
IoResult markFile(const std::filesystem::path& path, FileMark& mark);

// The bytes that the marked file gained beyond the mark (another program appended them),
// and the mark of the file as it is now. ESTALE, with nothing read, when `path` names another
// file than the marked one now (or a symbolic link), or one shorter than the mark; EFBIG when
// more than `maxBytes` were gained.
IoResult readBeyondMark(const std::filesystem::path& path, const FileMark& mark,
                        std::size_t maxBytes, std::vector<std::uint8_t>& out, FileMark& now);

// Writes `content` at `mark.size` of the file `path` names and flushes it to the disk, then
// moves the mark past it. ESTALE, with nothing written, when that file is not the marked one
// or its size differs from the mark, or a symbolic link stands at `path`. A write that fails
// part-way is cut off again (the file keeps its marked content) and reported with its errno.
IoResult appendAtMark(const std::filesystem::path& path, FileMark& mark, std::string_view content);

}  // namespace korvane::platform
