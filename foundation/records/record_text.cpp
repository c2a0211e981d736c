/*
 * Keeps a text and its length in one block: Assign writes both, View reads them back, and the top
 * bit of the length tells BlockRelease whether to free the block.
 */
#include "foundation/records/record_text.h"

#include <cstring>
#include <ostream>
#include <stdexcept>

namespace korvane {
namespace {

// The block's first four bytes: the length, and this bit for a block in an arena.
constexpr std::uint32_t kInArena = 0x80000000u;
constexpr std::size_t kHeader = sizeof(std::uint32_t);

std::uint32_t headerOf(const char* block) {
    std::uint32_t header = 0;
    // Copied out because an arena block is requested with alignment 1, so its header may lie at an
    // odd address.
    std::memcpy(&header, block, kHeader);
    return header;
}

}  // namespace

void TRecordText::BlockRelease::operator()(char* block) const {
    if ((headerOf(block) & kInArena) == 0) {
        delete[] block;
    }
}

void TRecordText::Assign(std::string_view text, TRecordArena* arena) {
    if (text.empty()) {
        block_.reset();
        return;
    }
    // The length must leave the top bit free, or 0x80000000 would read back as an arena block of
    // length 0.
    if (text.size() >= kInArena) {
        throw std::length_error("a text of a record exceeds 2 GB");
    }
    const std::size_t bytes = kHeader + text.size();
    std::unique_ptr<char[], BlockRelease> block(
        arena != nullptr ? static_cast<char*>(arena->Allocate(bytes, 1)) : new char[bytes]);
    // Five bytes give 0x00000005 on the heap and 0x80000005 in an arena.
    const std::uint32_t header =
        static_cast<std::uint32_t>(text.size()) | (arena != nullptr ? kInArena : 0);
    std::memcpy(block.get(), &header, kHeader);
    std::memcpy(block.get() + kHeader, text.data(), text.size());
    block_ = std::move(block);  // the old block, which Text may view, goes last
}

std::string_view TRecordText::View() const {
    if (block_ == nullptr) {
        return {};
    }
    return {block_.get() + kHeader, headerOf(block_.get()) & ~kInArena};
}

std::ostream& operator<<(std::ostream& out, const TRecordText& text) {
    return out << text.View();
}

}  // namespace korvane
