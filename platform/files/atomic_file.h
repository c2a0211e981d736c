#pragma once

// Replacing a file's content so that it is never seen half written: the new content goes to
// a temporary file beside the target, is flushed to disk and renamed over the target. A
// crash or a full disk leaves the old file whole.

#include <string>
#include <string_view>

namespace korvane::platform {

// Returns 0, or the errno of the step that failed (the old file is then unchanged and no
// temporary file is left). Keeps the permission bits of an existing file (a new one gets
// 0666 less the umask) and writes through a symbolic link to its target.
int replaceFileContent(const std::string& path, std::string_view content);

}  // namespace korvane::platform
