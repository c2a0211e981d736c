// The phone book's index of dialable forms: for a number as a caller presents it, the
// entries one of whose dialable forms may equal it ignoring letter case, without walking the
// book. It keeps ids under a hash of a form's key, its last few characters folded (open
// addressing, 8 bytes a slot, at most seven eighths full). An entry's international,
// national and subscriber forms mostly end in the same digits, the subscriber's number, so
// one slot mostly stands for all three; the caller compares the candidates' forms, so equal
// keys and hash collisions cost a comparison, never a wrong answer. A hash that many entries
// share (entries without a number, a switchboard's number) keeps one slot with a list.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korvane {

class TDialableIndex {
  public:
    // A form of an entry, hashed and ready to be added.
    struct Form {
        std::uint32_t hash = 0;
        std::int32_t entry = 0;  // the id and its copies, as a slot keeps them
    };
    // A form of the entry with this id (1 up to kNoRecordId, as tables give them), held as
    // its copies (bit 0 the first form, bit 1 the second, bit 2 the third).
    static Form Prepare(std::int32_t id, std::string_view form, std::uint8_t copies) {
        return Prepare(id, KeyHash(form), copies);
    }
    // The same with the form's KeyHash at hand.
    static Form Prepare(std::int32_t id, std::uint32_t keyHash, std::uint8_t copies) {
        return Form{keyHash,
                    (id & kIdMask) | static_cast<std::int32_t>((copies & 7u) << kCopiesShift)};
    }

    void Add(std::int32_t id, std::string_view form, std::uint8_t copies);
    // Adds many forms at once: their slots are asked for from memory together, so that a
    // book's worth of forms waits for memory a few times instead of once a form.
    void AddAll(std::span<const Form> forms);
    // Takes out every slot of the id under the hash of the form's key.
    void Remove(std::int32_t id, std::string_view form);
    void Clear();
    // Room for this many more forms, so that adding them grows the index at most once.
    void Reserve(std::size_t forms);
    // The bytes the slots and the lists of shared hashes take.
    std::size_t MemoryBytes() const;

    // Calls visit(id, copies) for every form added under the hash of the text's key.
    template <class Visit>
    void ForEachCandidate(std::string_view text, Visit visit) const {
        if (slots_.empty()) {
            return;
        }
        const std::uint32_t hash = KeyHash(text);
        const auto visitEntry = [&visit](std::int32_t entry) {
            visit(entry & kIdMask, static_cast<std::uint8_t>(entry >> kCopiesShift));
        };
        for (std::size_t i = HomeOf(hash);; i = Next(i)) {
            const Slot& slot = slots_[i];
            if (slot.entry == kEmpty) {
                return;
            }
            if (slot.entry == kRemoved || slot.hash != hash) {
                continue;
            }
            if (IsList(slot.entry)) {
                for (const std::int32_t entry : lists_[ListOf(slot.entry)]) {
                    visitEntry(entry);
                }
            } else {
                visitEntry(slot.entry);
            }
        }
    }

    // How many characters at a form's end make its key: enough that few entries of a
    // large book share one (a caller's number then visits about one stranger), few enough
    // that a short subscriber number's three forms still share theirs.
    static constexpr std::size_t kKeyChars = 6;
    // The key of a text: its last kKeyChars characters (all of a shorter one).
    static std::string_view KeyOf(std::string_view text) {
        return text.size() > kKeyChars ? text.substr(text.size() - kKeyChars) : text;
    }
    // The hash of a text's key with its letters folded as Windows-1252 text compares them
    // (texts equal ignoring case have equal keys, so equal hashes).
    static std::uint32_t KeyHash(std::string_view text);

  private:
    // A slot's entry: the id in the low 28 bits (ids stay below 0x10000000), the copies
    // above them; negative for a slot that is empty or whose entry was removed, or that
    // stands for a list of the entries of its hash (kFirstList for the first list, one
    // less for each next one).
    static constexpr std::int32_t kEmpty = -1;
    static constexpr std::int32_t kRemoved = -2;
    static constexpr std::int32_t kFirstList = -3;
    // A hash with this many slots in the table takes one slot with a list instead: every
    // insert walks past all slots of its own hash, and many entries may share one form
    // (the empty form of entries without a number, the number of a company's switchboard),
    // so that a load would take time that grows with the square of their number. Hashes of
    // different forms seldom meet this often: their entries keep plain slots.
    static constexpr std::size_t kListAfter = 8;
    static bool IsList(std::int32_t entry) { return entry <= kFirstList; }
    static std::size_t ListOf(std::int32_t entry) {
        return static_cast<std::size_t>(kFirstList - entry);
    }
    static constexpr std::int32_t kIdMask = 0x0FFFFFFF;
    static constexpr int kCopiesShift = 28;
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t entry = kEmpty;
    };

    // The table takes any size (not only powers of two), so that a book is indexed in
    // little more room than its forms need: a hash picks its home slot by its share of
    // the table.
    std::size_t HomeOf(std::uint32_t hash) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * slots_.size()) >> 32);
    }
    std::size_t Next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
    void Insert(const Form& form);
    // Gathers the slots of the hash from the first of them, at First, to the end of its run
    // into a new list with the form's entry; the slot at First then stands for the list.
    void MakeList(std::size_t first, const Form& form);
    // Inserts into a table with room for the forms.
    void InsertAll(std::span<const Form> forms);
    // Rehashes into a table four fifths full with Room more forms (at least as many again
    // as are live), removed slots dropped.
    void Grow(std::size_t room);

    std::vector<Slot> slots_;
    std::size_t used_ = 0;  // slots that are not empty, removed ones included
    std::vector<std::vector<std::int32_t>> lists_;  // the entries of shared hashes
};

}  // namespace korvane
