/*
 * Walks a result set to filter it by text, to find the first record for typed text, or to index
 * the first record for each letter. All three walks keep the records' order, skip null entries and
 * prefetch ahead. TFirstLetterIndex stores places rather than records, so it must be built again
 * when the result set changes.
 */
#include "foundation/records/record_filter.h"

#include <algorithm>
#include <limits>

#include "foundation/text.h"

namespace korvane {

namespace {

// A sorted result set visits its records in no particular memory order; asking for the
// records a few places ahead, and for their texts once the record itself has come, hides
// most of the wait for memory.
constexpr std::size_t kLookAhead = 16;
// Smaller than kLookAhead because PrefetchTexts needs the record itself, which was asked for eight
// steps earlier.
constexpr std::size_t kTextsLookAhead = 8;

void prefetchAhead(const std::vector<TJRecord*>& records, std::size_t index) {
    if (index + kLookAhead < records.size() && records[index + kLookAhead] != nullptr) {
        const auto* bytes = reinterpret_cast<const char*>(records[index + kLookAhead]);
        __builtin_prefetch(bytes);
        // A record can straddle two cache lines; touching byte 63 as well brings in the second one
        // where lines are 64 bytes.
        __builtin_prefetch(bytes + 63);
    }
    if (index + kTextsLookAhead < records.size() && records[index + kTextsLookAhead] != nullptr) {
        records[index + kTextsLookAhead]->PrefetchTexts();
    }
}

}  // namespace

std::vector<TJRecord*> TextFiltered(const std::vector<TJRecord*>& records, std::string_view text) {
    std::vector<TJRecord*> kept;
    for (std::size_t i = 0; i < records.size(); ++i) {
        prefetchAhead(records, i);
        TJRecord* rec = records[i];
        if (rec != nullptr && rec->MatchText(text) != 0) {
            kept.push_back(rec);
        }
    }
    return kept;
}

TJRecord* FirstPrefixMatch(const std::vector<TJRecord*>& records, std::string_view text) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        prefetchAhead(records, i);
        TJRecord* rec = records[i];
        if (rec != nullptr && rec->MatchPrefix(text) != 0) {
            return rec;
        }
    }
    return nullptr;
}

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::size_t folded(char c) {
    // Going through unsigned char keeps the index within 0 to 255, also for letters above 0x7F.
    return static_cast<unsigned char>(cp1252ToLower(c));
}

}  // namespace

bool TFirstLetterIndex::Build(const std::vector<TJRecord*>& records) {
    // Stays false until the walk is complete, so after an early return Find answers none instead
    // of using a half-filled table.
    built_ = false;
    first_.assign(256, kNone);
    firstEmpty_ = kNone;
    for (std::size_t i = 0; i < records.size(); ++i) {
        prefetchAhead(records, i);
        const TJRecord* rec = records[i];
        if (rec == nullptr) {
            continue;
        }
        const std::optional<std::string_view> text = rec->PrefixText();
        if (!text) {
            return false;
        }
        if (text->empty()) {
            firstEmpty_ = std::min(firstEmpty_, i);
        } else if (first_[folded(text->front())] == kNone) {
            first_[folded(text->front())] = i;
        }
    }
    built_ = true;
    return true;
}

std::optional<std::size_t> TFirstLetterIndex::Find(char letter) const {
    if (!built_) {
        return std::nullopt;
    }
    // An empty prefix text matches every letter, so the earlier place wins. For "Beta", "",
    // "alpha", Find('b') gives 0, while 'a' gives 1 rather than 2, and 'z' gives 1. kNone is the
    // largest value, so min passes over it.
    const std::size_t at = std::min(first_[folded(letter)], firstEmpty_);
    return at == kNone ? std::nullopt : std::optional<std::size_t>(at);
}

}  // namespace korvane
