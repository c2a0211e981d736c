// The list views' steps over a table's result set while the user types: the text filter
// (the records whose MatchText accepts the text) and the type-ahead location (the first
// record whose MatchPrefix accepts it).
#pragma once

#include <string_view>
#include <vector>

#include "foundation/records/jrecord.h"

namespace korvane {

// The records, in their order, whose MatchText grade for `text` is not 0.
std::vector<TJRecord*> TextFiltered(const std::vector<TJRecord*>& records, std::string_view text);

// The first record whose MatchPrefix grade for `text` is not 0, or nullptr.
TJRecord* FirstPrefixMatch(const std::vector<TJRecord*>& records, std::string_view text);

}  // namespace korvane
