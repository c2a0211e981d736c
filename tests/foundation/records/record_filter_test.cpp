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

#include "foundation/records/msn_records.h"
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

// The first-letter index answers every one-letter type-ahead as the walk over the records
// does: letters in both cases (umlauts and the other pairs), entries without a name (which
// every letter matches), a list with gaps, and letters no entry starts with.
TEST(FirstLetterIndex, FindsWhatTheWalkFindsForEveryLetter) {
    std::mt19937 random(5);
    const std::string letters =
        "mMzZ\xC4\xE4\x8A\x9A"
        "1 ";
    for (const int emptyEvery : {0, 50}) {
        TJTelefonbuchTable book;
        std::vector<TJRecord*> records;
        for (int i = 0; i < 300; ++i) {
            auto& entry = static_cast<TJTelefonbuchData&>(*book.Append());
            std::string name;
            if (emptyEvery == 0 || i % emptyEvery != 7) {
                name = std::string(1, letters[random() % letters.size()]) + "name";
            }
            entry.SetName(name);
            records.push_back(i % 41 == 3 ? nullptr : &entry);
        }
        TFirstLetterIndex index;
        ASSERT_TRUE(index.Build(records));
        for (int c = 0; c < 256; ++c) {
            const std::string letter(1, static_cast<char>(c));
            const TJRecord* walked = FirstPrefixMatch(records, letter);
            const std::optional<std::size_t> found = index.Find(letter.front());
            ASSERT_EQ(found.has_value(), walked != nullptr) << c;
            if (found) {
                EXPECT_EQ(records[*found], walked) << c;
            }
        }
    }
}

TEST(FirstLetterIndex, RecordsThatMatchOtherwiseAreNotIndexed) {
    TJMSNTable msns;
    std::vector<TJRecord*> records{msns.Append()};
    TFirstLetterIndex index;
    EXPECT_FALSE(index.Build(records));
    EXPECT_FALSE(index.Built());
    EXPECT_FALSE(index.Find('a').has_value());
}

}  // namespace
}  // namespace korvane
