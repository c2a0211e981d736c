// Sorting a result set by texts taken once per record against the comparison of the columns
// record by record that it replaces: the same order for every column list and direction,
// equal texts keeping their order, over names that share beginnings of sixteen bytes and
// more, differ only in case or umlauts, end early, hold zero bytes or bytes above 0x7F.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/records/phone_book_records.h"

namespace korvane {
namespace {

using namespace std::string_literals;

std::vector<TJRecord*> sortedRecordByRecord(const TJTable& table,
                                            const std::vector<std::int32_t>& columns,
                                            bool descending) {
    std::vector<TJRecord*> records = table.ResultSet();
    std::stable_sort(records.begin(), records.end(), [&](const TJRecord* a, const TJRecord* b) {
        for (const std::int32_t column : columns) {
            const std::int32_t c = table.CompareRecords(*a, *b, column);
            if (c != 0) {
                return descending ? c > 0 : c < 0;
            }
        }
        return false;
    });
    return records;
}

TEST(SortByTextKeys, OrdersAsTheColumnComparisonDoes) {
    const std::vector<std::string> texts = {
        "",
        "a",
        "A",
        "\xC4",
        "\xE4",
        "ab",
        "Ab",
        "M\xFCller",
        "Mueller",
        "M\xDCLLER",
        "Eintrag 1",
        "Eintrag 12",
        "Eintrag 1\0"s,
        "Eintrag 10",
        "Eintrag 1\xFF",
        "Eintrag 1\x7F",
        "Eintrag",
        "Eintrag 1 ",
        "\xFF",
        "\0"s,
        "Zz",
        "zZ",
        // Beginnings of sixteen bytes and more in common.
        "Schneider-M\xFCller",
        "Schneider-M\xFCller, Hans",
        "Schneider-M\xFCller, Hanna",
        "Schneider-M\xFCller,",
        "Schneider-M\xFCller\0"s,
        "Schneider-M\xFCller\xFF",
        "Schneider-M\xFCll",
        "Schneider-M\xFCller, Hans ",
    };
    std::mt19937 random(99);
    TJTelefonbuchTable book;
    for (int i = 0; i < 600; ++i) {
        auto& entry = static_cast<TJTelefonbuchData&>(*book.Append());
        entry.SetName(texts[random() % texts.size()]);
        entry.SetNumber(texts[random() % texts.size()]);
        entry.SetNote(texts[random() % 4]);
        entry.SetOption1(static_cast<std::uint8_t>(random() % 3));
        if (random() % 10 == 0) {
            book.DeleteRecord(&entry);
        }
    }
    const struct {
        const char* columns;
        std::vector<std::int32_t> list;
    } kSorts[] = {
        {"0", {0}},           {"1", {1}}, {"2", {2}},      {"0,1", {0, 1}},
        {"2,0,1", {2, 0, 1}}, {"3", {3}}, {"3,0", {3, 0}}, {"2,3,-1", {2, 3, -1}},
    };
    for (const auto& sort : kSorts) {
        for (const std::uint8_t direction : {1, 2}) {
            book.Select(kRecordNew | kRecordModified, kRecordDeleted, false);
            const std::vector<TJRecord*> expected =
                sortedRecordByRecord(book, sort.list, direction == 2);
            book.Sort(sort.columns, direction);
            EXPECT_EQ(book.ResultSet(), expected)
                << "columns " << sort.columns << ", direction " << int(direction);
        }
    }
}

}  // namespace
}  // namespace korvane
