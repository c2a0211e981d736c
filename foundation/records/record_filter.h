// The list views' steps over a table's result set while the user types: the text filter
// (the records whose MatchText accepts the text) and the type-ahead location (the first
// record whose MatchPrefix accepts it).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/records/jrecord.h"

namespace korvane {

// The records, in their order, whose MatchText grade for `text` is not 0.
std::vector<TJRecord*> TextFiltered(const std::vector<TJRecord*>& records, std::string_view text);

// The first record whose MatchPrefix grade for `text` is not 0, or nullptr.
TJRecord* FirstPrefixMatch(const std::vector<TJRecord*>& records, std::string_view text);

// The answers of FirstPrefixMatch for every one-character text at once, made in one pass
// over records whose MatchPrefix compares their PrefixText: a list that locates a record by
// each typed letter walks its records once instead of at every key. Lists of other records
// are not indexed (Build returns false) and are searched as before.
class TFirstLetterIndex {
  public:
    // False, and nothing indexed, when a record has no prefix text.
    bool Build(const std::vector<TJRecord*>& records);
    bool Built() const { return built_; }
    void Clear() { built_ = false; }
    // The place in the indexed records of the first record FirstPrefixMatch finds for the
    // one-character text `letter`; none when it finds none (or nothing is indexed).
    std::optional<std::size_t> Find(char letter) const;

  private:
    bool built_ = false;
    // Per folded character, the index of the first record whose prefix text starts with it;
    // and the first record with an empty prefix text, which every letter matches.
    std::vector<std::size_t> first_;
    std::size_t firstEmpty_ = 0;
};

}  // namespace korvane
