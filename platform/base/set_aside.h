#pragma once
// A file that cannot be used as it stands (damaged, of another kind, no file at all) is set
// aside beside itself, under the first free name of "<name>.bad", "<name>.bad.1",
// "<name>.bad.2", ...: a later damage never replaces the copy of an earlier one, and
// "ls <name>.bad*" lists them all, oldest first.

#include <filesystem>

#include "platform/base/atomic_file.h"

namespace korvane::platform {

// The set-aside name of `path` with this number: 0 "<name>.bad", n "<name>.bad.<n>".
std::filesystem::path setAsideName(const std::filesystem::path& path, unsigned number);

// Renames whatever stands at `path` (a symbolic link itself, not its target) to the first free
// set-aside name, which `aside` receives. Never replaces an existing name.
IoResult moveAside(const std::filesystem::path& path, std::filesystem::path& aside);

// A symbolic link at `path` moved aside as moveAside does, so that a file of the program's
// own can take its place (logs, which never write through a link); `aside` receives its new
// name, and stays empty when no link stands there.
IoResult moveLinkAside(const std::filesystem::path& path, std::filesystem::path& aside);

// Copies the regular file `path` to the first free set-aside name (readable by its owner
// only, flushed to the disk), which `aside` receives; `path` stays as it is.
IoResult copyAside(const std::filesystem::path& path, std::filesystem::path& aside);

}  // namespace korvane::platform
