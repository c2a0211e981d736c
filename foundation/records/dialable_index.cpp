#include "foundation/records/dialable_index.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/text.h"

namespace korvane {
namespace {

// How many forms ahead AddAll asks for their slots: enough to keep the memory busy, few
// enough that the first slots asked for are still in the cache when their turn comes.
constexpr std::size_t kPrefetchAhead = 32;

// The lower-case form of every byte at hand in the hash's loop (a book's worth of forms is
// hashed at every load).
const std::array<unsigned char, 256>& lowerBytes() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> lower{};
        for (std::size_t b = 0; b < lower.size(); ++b) {
            lower[b] = static_cast<unsigned char>(cp1252ToLower(static_cast<char>(b)));
        }
        return lower;
    }();
    return table;
}

// The word a key's folded characters and its length make, mixed so that every bit reaches
// the high ones that pick the home slot (numbers that follow each other differ only in their
// last digit).
std::uint32_t mixKey(std::uint64_t word) {
    word *= 0x9E3779B97F4A7C15ull;
    word ^= word >> 29;
    word *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::uint32_t>(word >> 32);
}

}  // namespace

std::uint32_t TDialableIndex::KeyHash(std::string_view text) {
    // The key's folded characters and its length fit in one word.
    static_assert(kKeyChars < sizeof(std::uint64_t));
    const std::array<unsigned char, 256>& lower = lowerBytes();
    const std::string_view key = KeyOf(text);
    std::uint64_t word = static_cast<std::uint64_t>(key.size()) << 56;
    for (std::size_t i = 0; i < key.size(); ++i) {
        word |= static_cast<std::uint64_t>(lower[static_cast<unsigned char>(key[i])]) << (8 * i);
    }
    return mixKey(word);
}

void TDialableIndex::Add(std::int32_t id, std::string_view form, std::uint8_t copies) {
    const Form prepared = Prepare(id, form, copies);
    AddAll(std::span(&prepared, 1));
}

void TDialableIndex::AddAll(std::span<const Form> forms) {
    Reserve(forms.size());
    InsertAll(forms);
}

void TDialableIndex::InsertAll(std::span<const Form> forms) {
    for (std::size_t i = 0; i < forms.size() && i < kPrefetchAhead; ++i) {
        __builtin_prefetch(&slots_[HomeOf(forms[i].hash)], 1);
    }
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (i + kPrefetchAhead < forms.size()) {
            __builtin_prefetch(&slots_[HomeOf(forms[i + kPrefetchAhead].hash)], 1);
        }
        Insert(forms[i]);
    }
}

void TDialableIndex::Insert(const Form& form) {
    // All slots of a hash lie in the run from its home slot to the next empty one: the walk
    // to its end finds the hash's list, or counts its slots.
    std::size_t firstFree = slots_.size();
    std::size_t firstEqual = slots_.size();
    std::size_t equal = 0;
    std::size_t i = HomeOf(form.hash);
    for (; slots_[i].entry != kEmpty; i = Next(i)) {
        const Slot& slot = slots_[i];
        if (slot.entry == kRemoved) {
            firstFree = firstFree == slots_.size() ? i : firstFree;  // the first in the run
        } else if (slot.hash == form.hash && !IsList(form.entry)) {
            if (IsList(slot.entry)) {
                lists_[ListOf(slot.entry)].push_back(form.entry);
                return;
            }
            firstEqual = equal++ == 0 ? i : firstEqual;
        }
    }
    if (equal >= kListAfter) {
        MakeList(firstEqual, form);
        return;
    }
    if (firstFree == slots_.size()) {
        firstFree = i;
        ++used_;
    }
    slots_[firstFree] = Slot{form.hash, form.entry};
}

void TDialableIndex::MakeList(std::size_t first, const Form& form) {
    std::vector<std::int32_t> entries;
    for (std::size_t i = first; slots_[i].entry != kEmpty; i = Next(i)) {
        Slot& slot = slots_[i];
        if (slot.entry >= 0 && slot.hash == form.hash) {
            entries.push_back(slot.entry);
            slot.entry = kRemoved;
        }
    }
    entries.push_back(form.entry);
    lists_.push_back(std::move(entries));
    slots_[first].entry = kFirstList - static_cast<std::int32_t>(lists_.size() - 1);
}

void TDialableIndex::Remove(std::int32_t id, std::string_view form) {
    if (slots_.empty()) {
        return;
    }
    const std::uint32_t hash = KeyHash(form);
    const auto isId = [id](std::int32_t entry) { return (entry & kIdMask) == id; };
    for (std::size_t i = HomeOf(hash); slots_[i].entry != kEmpty; i = Next(i)) {
        Slot& slot = slots_[i];
        if (slot.entry == kRemoved || slot.hash != hash) {
            continue;
        }
        if (IsList(slot.entry)) {
            std::erase_if(lists_[ListOf(slot.entry)], isId);
        } else if (isId(slot.entry)) {
            slot.entry = kRemoved;
        }
    }
}

void TDialableIndex::Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    lists_.clear();
    lists_.shrink_to_fit();
    used_ = 0;
}

std::size_t TDialableIndex::MemoryBytes() const {
    std::size_t bytes = slots_.capacity() * sizeof(Slot) + lists_.capacity() * sizeof(lists_[0]);
    for (const auto& list : lists_) {
        bytes += list.capacity() * sizeof(list[0]);
    }
    return bytes;
}

void TDialableIndex::Reserve(std::size_t forms) {
    if ((used_ + forms) * 8 > slots_.size() * 7) {
        Grow(forms);
    }
}

void TDialableIndex::Grow(std::size_t room) {
    std::vector<Form> live;
    live.reserve(used_);
    for (const Slot& slot : slots_) {
        if (slot.entry != kEmpty && slot.entry != kRemoved) {
            live.push_back(Form{slot.hash, slot.entry});  // a list's slot keeps its list
        }
    }
    // Room for at least as many forms again as are live, so that adding forms a few at a
    // time grows the index seldom; four fifths full once the room is taken (a book's index
    // is most of the memory its load adds beyond the entries).
    room = std::max(room, live.size());
    const std::size_t size = std::max<std::size_t>(16, (live.size() + room) * 5 / 4 + 1);
    slots_ = std::vector<Slot>();  // the old table goes before the new one is made
    slots_.resize(size);
    used_ = 0;
    InsertAll(live);
}

}  // namespace korvane
