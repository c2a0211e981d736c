#include "foundation/records/packed_texts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace korvane::packed_texts {
namespace {

// The first byte of a block: flags for four-byte offsets and for a block in an arena, and how
// many texts have an end offset. The texts after the last one that is not empty have none:
// they read as empty, and the entries that leave most of their texts empty keep a short
// block.
constexpr unsigned kWide = 0x80;
constexpr unsigned kInArena = 0x40;
constexpr unsigned kStoredMask = 0x3F;

unsigned headOf(const char* block) {
    return static_cast<unsigned char>(block[0]);
}

std::size_t widthOf(const char* block) {
    return (headOf(block) & kWide) != 0 ? 4 : 2;
}

std::size_t storedOf(const char* block) {
    return headOf(block) & kStoredMask;
}

// Where text Index ends in the bytes; a text without an offset ends where the last one does.
std::size_t endOf(const char* block, std::size_t index) {
    index = std::min(index, storedOf(block) - 1);
    const char* at = block + 1;
    if (widthOf(block) == 2) {
        std::uint16_t end = 0;
        std::memcpy(&end, at + index * 2, 2);
        return end;
    }
    std::uint32_t end = 0;
    std::memcpy(&end, at + index * 4, 4);
    return end;
}

}  // namespace

void BlockRelease::operator()(char* block) const {
    if ((headOf(block) & kInArena) == 0) {
        delete[] block;
    }
}

Block Pack(const std::string_view* texts, std::size_t count, TRecordArena* arena) {
    if (count > kStoredMask) {
        throw std::length_error("a block of packed texts holds at most 63 texts");
    }
    std::size_t total = 0;
    std::size_t stored = 0;
    for (std::size_t i = 0; i < count; ++i) {
        total += texts[i].size();
        stored = texts[i].empty() ? stored : i + 1;
    }
    if (total == 0) {
        return nullptr;
    }
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("the texts of a record exceed 4 GB");
    }
    // Most records' texts fit two-byte offsets; longer ones take four.
    const bool wide = total > std::numeric_limits<std::uint16_t>::max();
    const std::size_t width = wide ? 4 : 2;
    const std::size_t header = 1 + width * stored;
    Block block(arena != nullptr ? static_cast<char*>(arena->Allocate(header + total, 1))
                                 : new char[header + total]);
    block[0] = static_cast<char>((wide ? kWide : 0u) | (arena != nullptr ? kInArena : 0u) |
                                 static_cast<unsigned>(stored));
    std::size_t end = 0;
    for (std::size_t i = 0; i < stored; ++i) {
        if (!texts[i].empty()) {
            std::memcpy(block.get() + header + end, texts[i].data(), texts[i].size());
        }
        end += texts[i].size();
        if (width == 2) {
            const auto end16 = static_cast<std::uint16_t>(end);
            std::memcpy(block.get() + 1 + i * 2, &end16, 2);
        } else {
            const auto end32 = static_cast<std::uint32_t>(end);
            std::memcpy(block.get() + 1 + i * 4, &end32, 4);
        }
    }
    return block;
}

std::string_view Get(const char* block, std::size_t count, std::size_t index) {
    return GetRun(block, count, index, index);
}

std::string_view GetRun(const char* block, std::size_t count, std::size_t first, std::size_t last) {
    if (block == nullptr || first > last || last >= count) {
        return {};
    }
    const std::size_t header = 1 + widthOf(block) * storedOf(block);
    const std::size_t begin = first == 0 ? 0 : endOf(block, first - 1);
    return {block + header + begin, endOf(block, last) - begin};
}

}  // namespace korvane::packed_texts
