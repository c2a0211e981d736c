// Round-trip properties over random records of every table type: what a table saves loads
// back well-formed with the same fields, and saves to the same bytes again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/records/record_catalog.h"
#include "tests/foundation/records/record_fields_text.h"

namespace korvane {
namespace {

TEST(RecordRoundTrip, RandomRecordsOfEveryTypeSurviveSaveAndLoad) {
    for (const auto& type : TableTypes()) {
        // Seeding inside the loop gives each type the same sequence on every run, whatever types
        // come before it in the catalogue.
        SampleRandom random(20240305);
        for (int round = 0; round < 150; ++round) {
            auto table = type.create();
            // The distribution includes both ends, so a round has 0 to 6 records and some of the
            // 150 rounds save an empty table. The count is drawn before the call, and the records'
            // contents then continue the same sequence.
            AppendSamples(*table, std::uniform_int_distribution<std::size_t>(0, 6)(random), random,
                          type.fillArbitrary);
            const RecordBytes saved = table->SaveToBytes();

            auto loaded = type.create();
            RecordReader reader(saved);
            loaded->LoadFromStream(reader);
            // The message after the assertion is evaluated only when it fails, so the issue is
            // dereferenced only when there is one.
            ASSERT_FALSE(loaded->LastLoadIssue())
                << type.name << " round " << round << ": " << loaded->LastLoadIssue()->what;
            ASSERT_EQ(fieldsOf(*loaded), fieldsOf(*table)) << type.name << " round " << round;
            // Comparing the bytes too catches a difference that the text from fieldsOf would not
            // show.
            ASSERT_EQ(loaded->SaveToBytes(), saved) << type.name << " round " << round;
        }
    }
}

TEST(RecordRoundTrip, PlausibleRecordsOfEveryTypeSurviveSaveAndLoad) {
    for (const auto& type : TableTypes()) {
        SampleRandom random(7);
        auto table = type.create();
        AppendSamples(*table, 300, random, type.fillPlausible);
        const RecordBytes saved = table->SaveToBytes();
        auto loaded = type.create();
        RecordReader reader(saved);
        loaded->LoadFromStream(reader);
        // EXPECT rather than ASSERT lets the remaining types run after one fails.
        EXPECT_FALSE(loaded->LastLoadIssue()) << type.name;
        EXPECT_EQ(fieldsOf(*loaded), fieldsOf(*table)) << type.name;
    }
}

// Assign copies every field through the extended layout.
TEST(RecordRoundTrip, AssignCopiesEveryField) {
    for (const auto& type : TableTypes()) {
        SampleRandom random(99);
        auto table = type.create();
        AppendSamples(*table, 40, random, type.fillArbitrary);
        auto copies = type.create();
        for (std::size_t i = 0; i < table->RecordCount(); ++i) {
            // Each source record goes into a newly appended one, so both tables hold their records
            // in the same order for the comparison below.
            copies->Append()->Assign(table->GetRecord(i));
        }
        EXPECT_EQ(fieldsOf(*copies), fieldsOf(*table)) << type.name;
    }
}

}  // namespace
}  // namespace korvane
