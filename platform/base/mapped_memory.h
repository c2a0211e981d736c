// Large blocks of memory taken straight from the kernel, aligned to the huge page size, with
// huge pages asked for where the block is sure to be filled: a walk over records scattered
// across megabytes then needs one translation per 2 MB instead of one per 4 KB (each a page
// table walk when the translation cache has none, and in a virtual machine a costly one).
#pragma once

#include <cstddef>

namespace korvane::platform {

class MappedMemory {
  public:
    // The huge page size the blocks are aligned to.
    static constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

    MappedMemory() = default;
    // Bytes of zeroed memory; pages no one touches cost no memory. Throws std::bad_alloc.
    explicit MappedMemory(std::size_t bytes);
    ~MappedMemory();
    MappedMemory(MappedMemory&& other) noexcept;
    MappedMemory& operator=(MappedMemory&& other) noexcept;
    MappedMemory(const MappedMemory&) = delete;
    MappedMemory& operator=(const MappedMemory&) = delete;

    std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }

    // Asks for huge pages for the whole huge pages within the first Bytes of the block (only
    // there: a huge page takes its 2 MB at its first touch, however little of it is used).
    // Returns how many bytes were advised; 0 where the system gives no huge pages.
    std::size_t AdviseHugePages(std::size_t bytes);

  private:
    void reset();

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace korvane::platform
