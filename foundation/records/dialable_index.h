// The phone book's index of dialable forms: for a number as a caller presents it, the
// entries one of whose dialable forms may equal it ignoring letter case, without walking the
// book. It keeps ids under a hash of the folded form (open addressing, 12 bytes a slot);
// the caller compares the candidates' forms, so hash collisions cost a comparison, never a
// wrong answer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace korvane {

class TDialableIndex {
  public:
    // A form of the entry with this id, held as its copies (bit 0 the first form, ...).
    void Add(std::int32_t id, std::string_view form, std::uint8_t copies);
    // Takes out every slot of the id under the form's hash.
    void Remove(std::int32_t id, std::string_view form);
    void Clear();

    // Calls visit(id, copies) for every slot whose hash is the folded text's.
    template <class Visit>
    void ForEachCandidate(std::string_view text, Visit visit) const {
        if (slots_.empty()) {
            return;
        }
        const std::uint32_t hash = HashFolded(text);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.id == kEmpty) {
                return;
            }
            if (slot.id != kRemoved && slot.hash == hash) {
                visit(slot.id, slot.copies);
            }
        }
    }

    // The hash of a text with its letters folded as Windows-1252 text compares them.
    static std::uint32_t HashFolded(std::string_view text);

  private:
    static constexpr std::int32_t kEmpty = -1;
    static constexpr std::int32_t kRemoved = -2;
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t id = kEmpty;
        std::uint8_t copies = 0;
    };

    void Grow();

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;  // slots that are not empty, removed ones included
};

}  // namespace korvane
