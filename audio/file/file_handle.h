#pragma once
// A file descriptor that closes itself, with the writes that audio files need.

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

class FileHandle {
  public:
    FileHandle() = default;
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Creates (or truncates) path for writing / opens it for reading; false with errno set
    // when that fails.
    bool create(const std::string& path);
    bool openRead(const std::string& path);
    // Writes all bytes, retrying after interruptions; false when the file refused them.
    bool write(const void* data, std::size_t size);
    // Overwrites a 32-bit little-endian field at offset.
    bool patchLe32(std::uint64_t offset, std::uint32_t value);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

}  // namespace korvane
