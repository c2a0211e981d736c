// Lookups by record id against the list: ids rise along the list, FindById and Locate find
// each record by its id in constant time and nothing for an id no record has.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/records/number_records.h"

namespace korvane {
namespace {

// Ids and list positions stay in step through appends, loads, deletes, packs and clears.
TEST(RecordIds, FindByIdAndLocateAgreeWithTheList) {
    TJNumberTable table;
    std::mt19937 random(7);
    auto expectInStep = [&](const char* step) {
        std::int32_t lastId = 0;
        for (std::size_t i = 0; i < table.RecordCount(); ++i) {
            TJRecord& rec = table.GetRecord(i);
            ASSERT_GT(rec.Id(), lastId) << step;
            for (std::int32_t gap = lastId + 1; gap < rec.Id(); ++gap) {
                ASSERT_EQ(table.FindById(gap), nullptr) << step << ": id " << gap;
            }
            lastId = rec.Id();
            ASSERT_EQ(table.FindById(rec.Id()), &rec) << step;
            table.SetCurrentIndex(-1);
            ASSERT_TRUE(table.Locate(rec)) << step;
            ASSERT_EQ(table.CurrentIndex(), static_cast<std::int32_t>(i)) << step;
        }
        EXPECT_EQ(table.FindById(lastId + 1), nullptr) << step;
        EXPECT_EQ(table.FindById(0), nullptr) << step;
        EXPECT_EQ(table.FindById(kNoRecordId), nullptr) << step;
    };
    for (int i = 0; i < 200; ++i) {
        static_cast<TJNumberData*>(table.Append())->SetNumber(std::to_string(i));
    }
    expectInStep("appended");
    table.NextId();  // an id given out without a record leaves a gap
    table.Append();
    expectInStep("gap");
    for (int i = 0; i < 120; ++i) {
        table.DeleteRecord(&table.GetRecord(random() % table.RecordCount()));
    }
    expectInStep("deleted");  // deleted records are still found until the pack
    table.Pack();
    expectInStep("packed");
    const RecordBytes saved = table.SaveToBytes();
    RecordReader reader(saved);
    table.LoadFromStream(reader);
    expectInStep("loaded");
    TJNumberData stranger;
    stranger.SetId(table.GetRecord(0).Id());
    table.SetCurrentIndex(-1);
    EXPECT_TRUE(table.Locate(stranger));  // Locate goes by id, as it always did
    table.Clear();
    expectInStep("cleared");
    EXPECT_FALSE(table.Locate(stranger));
    table.Append();
    expectInStep("appended after clear");
    EXPECT_EQ(table.GetRecord(0).Id(), 1);
}

}  // namespace
}  // namespace korvane
