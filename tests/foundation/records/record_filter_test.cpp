// The list's text filter over phone-book entries against the plain rule it must keep: an
// entry stays when its name, its number or its note holds the typed text ignoring letter
// case. Texts of few letters in both cases (umlauts and the other Windows-1252 pairs among
// them), so that near matches and matches across two fields' border are common; fields
// empty, short and longer than the search's blocks.

#include "foundation/records/record_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/records/phone_book_records.h"
#include "foundation/text.h"

namespace korvane {
namespace {

bool holds(std::string_view field, const std::string& text) {
    return !text.empty() && cp1252Lower(field).find(cp1252Lower(text)) != std::string::npos;
}

TEST(TextFilter, KeepsExactlyTheEntriesWhoseNameNumberOrNoteHoldsTheText) {
    std::mt19937 random(17);
    const std::string letters = "mMeEy\xC4\xE4\x8A\x9A 0";
    const auto text = [&](std::size_t most) {
        std::string t;
        for (std::size_t n = random() % (most + 1); n > 0; --n) {
            t += letters[random() % letters.size()];
        }
        return t;
    };
    TJTelefonbuchTable book;
    std::vector<TJRecord*> records;
    for (int i = 0; i < 400; ++i) {
        auto& entry = static_cast<TJTelefonbuchData&>(*book.Append());
        entry.SetName(text(i % 5 == 0 ? 40 : 8));
        entry.SetNumber(text(6));
        entry.SetNote(text(i % 3 == 0 ? 0 : 20));
        entry.SetOwnMsn(text(4));  // stored behind the note: never searched
        records.push_back(&entry);
    }
    for (int round = 0; round < 300; ++round) {
        const std::string typed = text(4);
        std::vector<TJRecord*> expected;
        for (TJRecord* rec : records) {
            const auto& entry = static_cast<const TJTelefonbuchData&>(*rec);
            if (holds(entry.Name(), typed) || holds(entry.Number(), typed) ||
                holds(entry.Note(), typed)) {
                expected.push_back(rec);
            }
        }
        ASSERT_EQ(TextFiltered(records, typed), expected) << "typed \"" << typed << "\"";
    }
}

}  // namespace
}  // namespace korvane
