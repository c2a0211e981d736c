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
    return dialable_index::MixKey(word);
}

void TDialableIndex::Add(std::int32_t id, std::string_view form, std::uint8_t copies) {
    const Form prepared = Prepare(id, form, copies);
    AddAll(std::span(&prepared, 1));
}

void TDialableIndex::AddAll(std::span<const Form> forms) {
    Reserve(TableSlotsOf(forms));
    InsertAll(forms);
}

std::size_t TDialableIndex::TableSlotsOf(std::span<const Form> forms) {
    return static_cast<std::size_t>(std::count_if(
        forms.begin(), forms.end(), [](const Form& form) { return form.hash != kEmptyKeyHash; }));
}

void TDialableIndex::InsertAll(std::span<const Form> forms) {
    const auto prefetch = [&](const Form& form) {
        if (form.hash != kEmptyKeyHash) {
            __builtin_prefetch(&slots_[HomeOf(form.hash)], 1);
        }
    };
    for (std::size_t i = 0; i < forms.size() && i < kPrefetchAhead; ++i) {
        prefetch(forms[i]);
    }
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (i + kPrefetchAhead < forms.size()) {
            prefetch(forms[i + kPrefetchAhead]);
        }
        Insert(forms[i]);
    }
}

void TDialableIndex::Insert(const Form& form) {
    if (form.hash == kEmptyKeyHash) {
        emptyKeySlots_.push_back(Slot{form.hash, form.entry});
        return;
    }
    std::size_t i = HomeOf(form.hash);
    while (slots_[i].entry >= 0) {
        i = Next(i);
    }
    used_ += slots_[i].entry == kEmpty ? 1 : 0;
    slots_[i] = Slot{form.hash, form.entry};
}

void TDialableIndex::Remove(std::int32_t id, std::string_view form) {
    const std::uint32_t hash = KeyHash(form);
    if (hash == kEmptyKeyHash) {
        std::erase_if(emptyKeySlots_,
                      [id](const Slot& slot) { return (slot.entry & kIdMask) == id; });
        return;
    }
    if (slots_.empty()) {
        return;
    }
    for (std::size_t i = HomeOf(hash); slots_[i].entry != kEmpty; i = Next(i)) {
        if (slots_[i].entry >= 0 && (slots_[i].entry & kIdMask) == id && slots_[i].hash == hash) {
            slots_[i].entry = kRemoved;
        }
    }
}

void TDialableIndex::Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    emptyKeySlots_.clear();
    emptyKeySlots_.shrink_to_fit();
    used_ = 0;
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
        if (slot.entry >= 0) {
            live.push_back(Form{slot.hash, slot.entry});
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
