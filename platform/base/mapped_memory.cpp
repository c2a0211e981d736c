/*
 * Maps zeroed private memory at an address that is a multiple of kHugePageBytes and ties it to one
 * owner. data_ and size_ change together: a block with the size asked for, or null with 0. Moves
 * hand the pair over and leave the source empty.
 */
#include "platform/base/mapped_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace korvane::platform {

MappedMemory::MappedMemory(std::size_t bytes) {
    if (bytes == 0) {
        return;
    }
    // Mapped a huge page larger than asked, then trimmed to an aligned start: the kernel
    // aligns a mapping to 4 KB only.
    if (bytes > SIZE_MAX - kHugePageBytes) {
        throw std::bad_alloc();
    }
    const std::size_t mapped = bytes + kHugePageBytes;
    void* place =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (place == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(place);
    // Rounds up to a multiple of kHugePageBytes: a start of 0x201000 becomes 0x400000, with a head
    // of 0x1FF000. The head is always smaller than the extra huge page, so the bytes asked for
    // still fit behind it.
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::size_t head = aligned - start;
    const std::size_t tail = mapped - head - bytes;
    if (head > 0) {
        ::munmap(place, head);
    }
    if (tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    }
    data_ = reinterpret_cast<std::byte*>(aligned);
    size_ = bytes;
}

MappedMemory::~MappedMemory() {
    reset();
}

MappedMemory::MappedMemory(MappedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedMemory& MappedMemory::operator=(MappedMemory&& other) noexcept {
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void MappedMemory::reset() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
    }
    data_ = nullptr;
    size_ = 0;
}

std::size_t MappedMemory::AdviseHugePages(std::size_t bytes) {
    // Capped at the block, then rounded down: 5 MB asked of a 3 MB block gives 2 MB. An empty
    // block gives 0 and skips madvise.
    const std::size_t whole = (bytes < size_ ? bytes : size_) & ~(kHugePageBytes - 1);
    if (whole == 0 || ::madvise(data_, whole, MADV_HUGEPAGE) != 0) {
        return 0;
    }
    return whole;
}

}  // namespace korvane::platform
