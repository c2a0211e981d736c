#pragma once
// A file descriptor that closes itself, with the writes that audio files need.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/atomic_file.h"

namespace korvane {

class FileHandle {
  public:
    FileHandle() = default;
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Creates path for writing (readable by its owner only), or empties the regular file that
    // stands there (also behind a symbolic link). Anything else at path (a folder, a FIFO, a
    // device) is left untouched and refused with EISDIR. False with errno set when that fails.
    bool create(const std::string& path);
    // Opens path for reading when it is a regular file, without blocking on anything else
    // (a FIFO, a device), which is refused with a text that names it.
    platform::IoResult openRead(const std::string& path);
    // For a file that cannot be written after all: closes it and removes it, but only when
    // create made it and path still names that very file. What stood there before is never
    // removed.
    void closeAndRemoveIfCreated();
    // Writes all bytes, retrying after interruptions; false when the file refused them.
    bool write(const void* data, std::size_t size);
    // Overwrites size bytes at offset, leaving the file position alone.
    bool patch(std::uint64_t offset, const void* data, std::size_t size);
    // Overwrites a 32-bit little-endian field at offset.
    bool patchLe32(std::uint64_t offset, std::uint32_t value);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

  private:
    bool openExistingRegular(const std::string& path);

    int fd_ = -1;
    std::string createdPath_;  // set while the open file is one that create made
    dev_t createdDevice_ = 0;
    ino_t createdInode_ = 0;
};

}  // namespace korvane
