// Memory for the records a table loads and for their texts, taken from the system in large
// pieces and given back all at once. A loaded record then costs no allocation of its own and
// none of the allocator's bookkeeping, and a long load writes fresh memory front to back.
//
// The arena never frees a single allocation: what a record changes after the load goes to
// the heap, and the arena's copy stays unused until the table lets go of the arena.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/base/mapped_memory.h"

namespace korvane {

class TRecordArena {
  public:
    TRecordArena() = default;
    TRecordArena(const TRecordArena&) = delete;
    TRecordArena& operator=(const TRecordArena&) = delete;

    // Bytes aligned to Alignment (a power of two, at most alignof(std::max_align_t)).
    // Throws std::bad_alloc when no memory is left.
    void* Allocate(std::size_t bytes, std::size_t alignment);

    // About how many bytes the next allocations will take (a load's estimate from the
    // stream's size), so that the next piece is taken that big at once; and how many of them
    // they take for certain, which the piece backs with huge pages.
    void Expect(std::size_t bytes, std::size_t certainBytes = 0) {
        expected_ = bytes;
        certain_ = certainBytes;
    }

    // Where the arena stands; RewindTo gives back everything allocated since (a load that
    // failed, whose records are gone again).
    struct Mark {
        std::size_t pieces = 0;
        std::size_t used = 0;
    };
    Mark Position() const;
    void RewindTo(const Mark& mark);

    // Gives every piece back; nothing allocated from the arena may be in use.
    void Release();

    // The bytes taken from the system (for tests and the bench).
    std::size_t HeldBytes() const { return held_; }

    // While one lives, no arena of this process takes another piece from the system: the
    // allocation that needs one fails with std::bad_alloc, as on a machine whose memory (or
    // address space) has run out. For tests of what a load does then; they may nest.
    class MemoryRefusal {
      public:
        MemoryRefusal();
        ~MemoryRefusal();
        MemoryRefusal(const MemoryRefusal&) = delete;
        MemoryRefusal& operator=(const MemoryRefusal&) = delete;
    };

  private:
    // A piece's memory comes from the heap, or straight from the kernel when huge pages
    // back it.
    struct Piece {
        std::unique_ptr<std::byte[]> heap;
        platform::MappedMemory mapped;
        std::byte* memory = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    static Piece takePiece(std::size_t size, std::size_t certainBytes);

    std::vector<Piece> pieces_;
    std::size_t held_ = 0;
    std::size_t expected_ = 0;
    std::size_t certain_ = 0;
};

}  // namespace korvane
