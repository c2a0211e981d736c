// A number's three dialable forms made side by side in one buffer that the next number
// reuses, each with the hash of its key taken as it ends: a load makes a book's worth of
// forms without a string for each. Forms of ordinary numbers fit in the buffer's own room;
// longer ones (a number near its 500 characters through a rule that repeats it) take room
// from the heap, which the buffer then keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/records/dialable_index.h"

namespace korvane {

class TDialableFormBuffer {
  public:
    static constexpr std::size_t kForms = 3;
    static constexpr std::size_t kInlineChars = 256;

    TDialableFormBuffer() = default;
    TDialableFormBuffer(const TDialableFormBuffer&) = delete;
    TDialableFormBuffer& operator=(const TDialableFormBuffer&) = delete;

    // Starts a number's forms, which take at most Bound characters together.
    void Start(std::size_t bound);
    // Appends to the form being made (within the bound given to Start).
    void Put(char c) { text_[size_++] = c; }
    void Put(std::string_view text);
    // Appends Text's characters as Map gives them, leaving out those it gives as '\0'.
    void PutMapped(std::string_view text, const std::array<char, 256>& map) {
        // Through a local cursor: a store through the member would be read back for every
        // character.
        char* to = text_ + size_;
        for (const char c : text) {
            const char mapped = map[static_cast<unsigned char>(c)];
            if (mapped != '\0') {
                *to++ = mapped;
            }
        }
        size_ = static_cast<std::size_t>(to - text_);
    }
    // Ends the form being made; the forms after the third are not kept.
    void EndForm();
    // Ends a form equal to the one before it.
    void RepeatForm();
    // Makes all three forms this text (a number without rules to make other forms of it).
    void SetAllForms(std::string_view form);

    std::size_t Count() const { return count_; }
    std::string_view Form(std::size_t copy) const {
        return {text_ + begins_[copy], ends_[copy] - begins_[copy]};
    }
    // The form's TDialableIndex::KeyHash.
    std::uint32_t KeyHash(std::size_t copy) const { return hashes_[copy]; }

  private:
    std::array<char, kInlineChars> inline_{};
    std::unique_ptr<char[]> heap_;
    char* text_ = inline_.data();
    std::size_t capacity_ = kInlineChars;
    std::size_t size_ = 0;
    std::size_t count_ = 0;
    std::size_t formStart_ = 0;  // where the form being made begins
    std::array<std::size_t, kForms> begins_{};
    std::array<std::size_t, kForms> ends_{};
    std::array<std::uint32_t, kForms> hashes_{};
};

}  // namespace korvane
