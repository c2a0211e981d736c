// The texts of one record kept in a single block: where each text ends, then the bytes of
// all of them. A record then costs one allocation for all its texts instead of one a text,
// and a scan over its texts (the list filter) reads one piece of memory. A loaded record's
// block lies in its table's arena; a change puts the new block on the heap.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "foundation/records/record_arena.h"

namespace korvane {

namespace packed_texts {
// Frees a heap block; a block in an arena goes with its arena.
struct BlockRelease {
    void operator()(char* block) const;
};
using Block = std::unique_ptr<char[], BlockRelease>;

// A block of Count texts (at most 63): a head byte (the size of each end offset, 2 or 4; a
// block in an arena; how many end offsets follow), the end offsets of the texts up to the
// last one that is not empty, then the bytes. Null while every text is empty. Taken from
// Arena when one is given, else from the heap.
Block Pack(const std::string_view* texts, std::size_t count, TRecordArena* arena = nullptr);
std::string_view Get(const char* block, std::size_t count, std::size_t index);
// The bytes of the texts First up to Last together (they lie one after the other).
std::string_view GetRun(const char* block, std::size_t count, std::size_t first, std::size_t last);
}  // namespace packed_texts

template <std::size_t Count>
class TPackedTexts {
  public:
    static_assert(Count > 0 && Count <= 63);

    std::string_view Get(std::size_t index) const {
        return packed_texts::Get(block_.get(), Count, index);
    }
    // The texts First up to Last as one run of bytes, for a scan of them all at once.
    std::string_view Run(std::size_t first, std::size_t last) const {
        return packed_texts::GetRun(block_.get(), Count, first, last);
    }
    // Texts may hold any bytes, zeros included. Setting an equal text keeps the block.
    void Set(std::size_t index, std::string_view text) {
        std::array<std::string_view, Count> texts = All();
        if (index >= Count || texts[index] == text) {
            return;
        }
        texts[index] = text;
        Assign(texts);  // the new block is made before the old one, which Texts views, goes
    }
    // Replaces every text at once, with one allocation (from Arena when one is given: a
    // record being loaded into a table).
    void Assign(const std::array<std::string_view, Count>& texts, TRecordArena* arena = nullptr) {
        block_ = packed_texts::Pack(texts.data(), Count, arena);
    }
    // Asks for the block's first cache lines ahead of a read (a hint only).
    void Prefetch() const {
        if (block_) {
            __builtin_prefetch(block_.get());
            __builtin_prefetch(block_.get() + 63);
        }
    }
    std::array<std::string_view, Count> All() const {
        std::array<std::string_view, Count> texts;
        for (std::size_t i = 0; i < Count; ++i) {
            texts[i] = Get(i);
        }
        return texts;
    }

  private:
    packed_texts::Block block_;
};

}  // namespace korvane
