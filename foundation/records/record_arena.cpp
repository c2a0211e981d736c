#include "foundation/records/record_arena.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

namespace korvane {
namespace {

// The pieces grow with what the arena holds, from a size worth taking from the system (large
// pieces come straight from the kernel, and pages no record reaches cost no memory) up to a
// size that a small table's tail does not waste much of.
constexpr std::size_t kSmallestPiece = 64 * 1024;
constexpr std::size_t kLargestPiece = 16 * 1024 * 1024;

std::atomic<int>& memoryRefusals() {
    static std::atomic<int> count{0};
    return count;
}

std::size_t alignedOffset(const std::byte* base, std::size_t used, std::size_t alignment) {
    const auto address = reinterpret_cast<std::uintptr_t>(base) + used;
    const std::uintptr_t aligned = (address + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
    return used + static_cast<std::size_t>(aligned - address);
}

}  // namespace

void* TRecordArena::Allocate(std::size_t bytes, std::size_t alignment) {
    if (!pieces_.empty()) {
        Piece& last = pieces_.back();
        const std::size_t start = alignedOffset(last.memory, last.used, alignment);
        if (start <= last.size && last.size - start >= bytes) {
            last.used = start + bytes;
            return last.memory + start;
        }
    }
    const std::size_t grown = std::clamp(held_, kSmallestPiece, kLargestPiece);
    const std::size_t size = std::max({grown, expected_, bytes + alignment});
    Piece piece = takePiece(size, certain_);
    expected_ = 0;
    certain_ = 0;
    const std::size_t start = alignedOffset(piece.memory, 0, alignment);
    piece.used = start + bytes;
    void* place = piece.memory + start;
    pieces_.push_back(std::move(piece));
    held_ += size;
    return place;
}

TRecordArena::MemoryRefusal::MemoryRefusal() {
    ++memoryRefusals();
}

TRecordArena::MemoryRefusal::~MemoryRefusal() {
    --memoryRefusals();
}

TRecordArena::Piece TRecordArena::takePiece(std::size_t size, std::size_t certainBytes) {
    if (memoryRefusals().load() > 0) {
        throw std::bad_alloc();
    }
    Piece piece;
    piece.size = size;
    if (std::min(size, certainBytes) >= platform::MappedMemory::kHugePageBytes) {
        // Only the huge pages the load fills for certain: one that it reaches only in part
        // would take its whole 2 MB all the same.
        piece.mapped = platform::MappedMemory(size);
        piece.mapped.AdviseHugePages(certainBytes);
        piece.memory = piece.mapped.data();
    } else {
        piece.heap = std::make_unique_for_overwrite<std::byte[]>(size);
        piece.memory = piece.heap.get();
    }
    return piece;
}

TRecordArena::Mark TRecordArena::Position() const {
    return pieces_.empty() ? Mark{} : Mark{pieces_.size(), pieces_.back().used};
}

void TRecordArena::RewindTo(const Mark& mark) {
    if (mark.pieces > pieces_.size()) {
        return;  // a mark from before a Release: nothing of it is left
    }
    while (pieces_.size() > mark.pieces) {
        held_ -= pieces_.back().size;
        pieces_.pop_back();
    }
    if (!pieces_.empty()) {
        pieces_.back().used = std::min(mark.used, pieces_.back().size);
    }
}

void TRecordArena::Release() {
    pieces_.clear();
    pieces_.shrink_to_fit();
    held_ = 0;
    expected_ = 0;
}

}  // namespace korvane
