#include "foundation/records/dialable_index.h"

#include <utility>

#include "foundation/text.h"

namespace korvane {

std::uint32_t TDialableIndex::HashFolded(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(cp1252ToLower(c))) * 1099511628211ull;
    }
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

void TDialableIndex::Add(std::int32_t id, std::string_view form, std::uint8_t copies) {
    if ((used_ + 1) * 4 > slots_.size() * 3) {
        Grow();
    }
    const std::uint32_t hash = HashFolded(form);
    std::size_t i = hash & mask_;
    while (slots_[i].entry >= 0) {
        i = (i + 1) & mask_;
    }
    used_ += slots_[i].entry == kEmpty ? 1 : 0;
    slots_[i] =
        Slot{hash, (id & kIdMask) | static_cast<std::int32_t>((copies & 7u) << kCopiesShift)};
}

void TDialableIndex::Remove(std::int32_t id, std::string_view form) {
    if (slots_.empty()) {
        return;
    }
    const std::uint32_t hash = HashFolded(form);
    for (std::size_t i = hash & mask_; slots_[i].entry != kEmpty; i = (i + 1) & mask_) {
        if (slots_[i].entry >= 0 && (slots_[i].entry & kIdMask) == id && slots_[i].hash == hash) {
            slots_[i].entry = kRemoved;
        }
    }
}

void TDialableIndex::Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    mask_ = 0;
    used_ = 0;
}

void TDialableIndex::Reserve(std::size_t forms) {
    if ((used_ + forms) * 4 > slots_.size() * 3) {
        Grow(forms);
    }
}

void TDialableIndex::Grow(std::size_t room) {
    std::size_t live = 0;
    for (const Slot& slot : slots_) {
        live += slot.entry >= 0 ? 1 : 0;
    }
    std::size_t size = 16;
    while (size < (live + room) * 2) {
        size *= 2;
    }
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    mask_ = size - 1;
    used_ = 0;
    for (const Slot& slot : old) {
        if (slot.entry >= 0) {
            std::size_t i = slot.hash & mask_;
            while (slots_[i].entry != kEmpty) {
                i = (i + 1) & mask_;
            }
            slots_[i] = slot;
            ++used_;
        }
    }
}

}  // namespace korvane
