// A text field of a record in one small block: its length, then its bytes. The field takes
// 8 bytes in the record instead of a string's 32, an empty text takes no block, and a loaded
// record's texts lie in its table's arena (a change puts the new text on the heap).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/records/record_arena.h"

namespace korvane {

class TRecordText {
  public:
    TRecordText() = default;
    // A field is set from any text, as a string is.
    TRecordText(std::string_view text) { Assign(text); }
    TRecordText(const std::string& text) { Assign(text); }
    TRecordText(const char* text) { Assign(text); }
    TRecordText(const TRecordText& other) { Assign(other.View()); }
    TRecordText(TRecordText&&) noexcept = default;
    TRecordText& operator=(const TRecordText& other) {
        Assign(other.View());
        return *this;
    }
    TRecordText& operator=(TRecordText&&) noexcept = default;
    TRecordText& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    TRecordText& operator=(const std::string& text) { return *this = std::string_view(text); }
    TRecordText& operator=(const char* text) { return *this = std::string_view(text); }

    // Replaces the text (in Arena when one is given: a record being loaded). Text may view
    // this field's own bytes. Throws std::length_error beyond 2 GB.
    void Assign(std::string_view text, TRecordArena* arena = nullptr);

    std::string_view View() const;
    operator std::string_view() const { return View(); }
    std::string Str() const { return std::string(View()); }
    bool empty() const { return block_ == nullptr; }
    std::size_t size() const { return View().size(); }

    friend bool operator==(const TRecordText& a, std::string_view b) { return a.View() == b; }

  private:
    // Frees a heap block; a block in an arena goes with its arena.
    struct BlockRelease {
        void operator()(char* block) const;
    };
    std::unique_ptr<char[], BlockRelease> block_;
};

std::ostream& operator<<(std::ostream& out, const TRecordText& text);

}  // namespace korvane
