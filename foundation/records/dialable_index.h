// The phone book's index of dialable forms: for a number as a caller presents it, the
// entries one of whose dialable forms may equal it ignoring letter case, without walking the
// book. It keeps ids under a hash of the folded form (open addressing, 8 bytes a slot, at
// most three quarters full); the caller compares the candidates' forms, so hash collisions
// cost a comparison, never a wrong answer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace korvane {

class TDialableIndex {
  public:
    // A form of the entry with this id (1 up to kNoRecordId, as tables give them), held as
    // its copies (bit 0 the first form, bit 1 the second, bit 2 the third).
    void Add(std::int32_t id, std::string_view form, std::uint8_t copies);
    // Takes out every slot of the id under the form's hash.
    void Remove(std::int32_t id, std::string_view form);
    void Clear();
    // Room for this many more forms, so that adding them grows the index at most once.
    void Reserve(std::size_t forms);

    // Calls visit(id, copies) for every slot whose hash is the folded text's.
    template <class Visit>
    void ForEachCandidate(std::string_view text, Visit visit) const {
        if (slots_.empty()) {
            return;
        }
        const std::uint32_t hash = HashFolded(text);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.entry == kEmpty) {
                return;
            }
            if (slot.entry != kRemoved && slot.hash == hash) {
                visit(slot.entry & kIdMask, static_cast<std::uint8_t>(slot.entry >> kCopiesShift));
            }
        }
    }

    // The hash of a text with its letters folded as Windows-1252 text compares them.
    static std::uint32_t HashFolded(std::string_view text);

  private:
    // A slot's entry: the id in the low 28 bits (ids stay below 0x10000000), the copies
    // above them; negative for a slot that is empty or whose entry was removed.
    static constexpr std::int32_t kEmpty = -1;
    static constexpr std::int32_t kRemoved = -2;
    static constexpr std::int32_t kIdMask = 0x0FFFFFFF;
    static constexpr int kCopiesShift = 28;
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t entry = kEmpty;
    };

    // Rehashes into a table at most half full with Room more forms, removed slots dropped.
    void Grow(std::size_t room = 1);

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;  // slots that are not empty, removed ones included
};

}  // namespace korvane
