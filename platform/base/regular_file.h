#pragma once
// Opening the files a user can name (data files, logs, settings, sound files, the files given
// to the tools): only a regular file is read or written through, and an open never blocks.
// A FIFO without a writer would hang the program at its start, a device such as /dev/zero
// would feed it without end, and a socket or a folder is no file at all; each is refused with
// a text that names the file and what stands there instead. A read follows symbolic links (a
// link to a regular file is that file); a write refuses a link unless the caller asks to
// follow it, so that a link planted among the program's own files never leads a write to
// another file.

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/atomic_file.h"
#include "platform/base/unique_fd.h"

namespace korvane::platform {

// The error of a refusal: the path names something that is not a regular file (a folder
// gives EISDIR instead). The detail text says what it is.
inline constexpr int kNotRegularFile = EINVAL;

// What stands at a path with this mode, for messages: "a folder", "a FIFO (named pipe)",
// "a character device", "a block device", "a socket", "a regular file".
std::string fileKindText(mode_t mode);

// The refusal of `path`, which holds something of `mode` other than a regular file.
IoResult notRegularFile(const std::filesystem::path& path, mode_t mode);

// Opens `path` for reading when it is a regular file; `info` (optional) gets its status.
// ENOENT when it does not exist; a refusal for anything else.
IoResult openRegularFile(const std::filesystem::path& path, UniqueFd& out,
                         struct stat* info = nullptr);

enum class WriteMode {
    Append,    // every write lands at the end
    Truncate,  // the file is emptied first
};

// What a write does with a symbolic link at the path.
enum class Links {
    Refuse,  // it is not written through (ELOOP, the text names the link and its target)
    Follow,  // a link to a regular file is that file (files the user names for the purpose)
};

// The refusal of `path`, a symbolic link that is not written through (a link to something
// other than a regular file is refused as what it leads to, as notRegularFile does).
IoResult linkNotFollowed(const std::filesystem::path& path);

// Opens `path` for writing when it is a regular file, creating it with `newFileMode` when it
// is missing (an existing file keeps its mode).
IoResult openRegularFileForWriting(const std::filesystem::path& path, WriteMode mode,
                                   mode_t newFileMode, UniqueFd& out, Links links = Links::Refuse);

// Appends `bytes` to the regular file `path` (created with `newFileMode`), all at once.
IoResult appendToRegularFile(const std::filesystem::path& path, std::string_view bytes,
                             mode_t newFileMode, Links links = Links::Refuse);

// Writes all of `bytes` to the descriptor, retrying after interruptions; false (errno set)
// when the file refused them.
bool writeAllTo(int fd, std::string_view bytes);

}  // namespace korvane::platform
