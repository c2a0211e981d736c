#include "foundation/records/record_filter.h"

namespace korvane {

std::vector<TJRecord*> TextFiltered(const std::vector<TJRecord*>& records, std::string_view text) {
    std::vector<TJRecord*> kept;
    for (TJRecord* rec : records) {
        if (rec != nullptr && rec->MatchText(text) != 0) {
            kept.push_back(rec);
        }
    }
    return kept;
}

TJRecord* FirstPrefixMatch(const std::vector<TJRecord*>& records, std::string_view text) {
    for (TJRecord* rec : records) {
        if (rec != nullptr && rec->MatchPrefix(text) != 0) {
            return rec;
        }
    }
    return nullptr;
}

}  // namespace korvane
