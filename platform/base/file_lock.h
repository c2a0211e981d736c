#pragma once
// An exclusive advisory lock (flock) that serialises the read-modify-write saves of one file
// between threads and processes. The lock lives on a companion file in the user's runtime
// folder ("locks/<file name>-<hash of its path>.lock"), because an atomic save replaces the
// file itself, and a lock file has no place among the settings. Readers need no lock: a
// rename is atomic, so a reader sees either the old or the new file.

#include <filesystem>

#include "platform/base/atomic_file.h"

namespace korvane::platform {

class FileLock {
  public:
    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Waits for the exclusive lock of `target` (creating the lock file and its folder).
    static IoResult lockExclusive(const std::filesystem::path& target, FileLock& out);

    bool held() const { return fd_ >= 0; }
    // The lock file of `target`. Throws EPrivateFolderError when the runtime folder cannot
    // be made private.
    static std::filesystem::path lockPathOf(const std::filesystem::path& target);
    void release();

  private:
    int fd_ = -1;
};

}  // namespace korvane::platform
