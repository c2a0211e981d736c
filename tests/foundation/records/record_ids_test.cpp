// Lookups by record id against the list: ids rise along the list, FindById and Locate find
// each record by its id in constant time and nothing for an id no record has.

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "foundation/records/number_records.h"

namespace korvane {
namespace {

// Every record is found by its id and located at its place, and no id between or around
// them finds one.
void expectInStep(TJTable& table, const std::string& step) {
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
}

// Ids and list positions stay in step through appends, loads, deletes, packs and clears.
TEST(RecordIds, FindByIdAndLocateAgreeWithTheList) {
    TJNumberTable table;
    std::mt19937 random(7);
    auto expectInStep = [&](const char* step) { korvane::expectInStep(table, step); };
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

// A journal's life in random steps: appends, ids given out without a record, the oldest or
// the newest records deleted (ids stay one by one along the list) or any of them (gaps),
// packs, loads behind what is there, and clears. Lookups agree with the list after each.
TEST(RecordIds, LookupsFollowTheListThroughGapsTrimsAndLoads) {
    enum Step { kAppend, kGap, kTrimOldest, kDropNewest, kDeleteAny, kPack, kLoad, kClear };
    const char* const kNames[] = {"append",     "gap",  "trim oldest", "drop newest",
                                  "delete any", "pack", "load",        "clear"};
    // Mostly appends and packs, as a journal sees them.
    const Step kSteps[] = {kAppend,     kAppend,    kAppend, kAppend, kGap,  kTrimOldest,
                           kDropNewest, kDeleteAny, kPack,   kPack,   kLoad, kClear};
    TJNumberTable table;
    std::mt19937 random(2024);
    const auto deleteAt = [&](std::size_t index) {
        if (index < table.RecordCount()) {
            table.DeleteRecord(&table.GetRecord(index));
        }
    };
    for (int round = 0; round < 600; ++round) {
        const Step step = kSteps[random() % std::size(kSteps)];
        const std::size_t some = 1 + random() % 12;
        switch (step) {
            case kAppend:
                for (std::size_t i = 0; i < some; ++i) {
                    static_cast<TJNumberData*>(table.Append())->SetNumber(std::to_string(i));
                }
                break;
            case kGap:
                table.NextId();
                break;
            case kTrimOldest:
                for (std::size_t i = 0; i < some; ++i) {
                    deleteAt(i);
                }
                break;
            case kDropNewest:
                for (std::size_t i = 0; i < some && i < table.RecordCount(); ++i) {
                    deleteAt(table.RecordCount() - 1 - i);
                }
                break;
            case kDeleteAny:
                deleteAt(table.RecordCount() == 0 ? 0 : random() % table.RecordCount());
                break;
            case kPack:
                table.Pack();
                break;
            case kLoad: {
                TJNumberTable other;
                for (std::size_t i = 0; i < some; ++i) {
                    static_cast<TJNumberData*>(other.Append())->SetNumber("loaded");
                }
                const RecordBytes saved = other.SaveToBytes();
                RecordReader reader(saved);
                table.LoadFromStream(reader);
                break;
            }
            case kClear:
                table.Clear();
                break;
        }
        expectInStep(table, "round " + std::to_string(round) + " (" + kNames[step] + ")");
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace korvane
