// Hand-made table files (tests/foundation/data/records, made by make_fixtures.py from the
// stream layouts) load with the right fields and save byte for byte as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "foundation/records/call_deflection_records.h"
#include "foundation/records/call_forwarding_records.h"
#include "foundation/records/call_log_records.h"
#include "foundation/records/call_planner_records.h"
#include "foundation/records/msn_records.h"
#include "foundation/records/number_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/record_catalog.h"
#include "foundation/records/voice_box_records.h"

namespace korvane {
namespace {

// KORVANE_TEST_DATA comes from the build and stands for the root of the test data, so "msn.dat"
// becomes that root followed by "/foundation/data/records/msn.dat".
std::string fixture(const std::string& name) {
    return std::string(KORVANE_TEST_DATA) + "/foundation/data/records/" + name;
}

// Reads the whole file as the expected side of a byte comparison. A file that does not open is
// recorded as a failure under its name, but the test runs on with empty bytes, so a mismatch
// reported after it is only a consequence.
RecordBytes fileBytes(const std::string& name) {
    // Binary mode keeps line-ending bytes as they are on platforms that would otherwise translate
    // them, which the byte-for-byte comparisons depend on.
    std::ifstream in(fixture(name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    return RecordBytes(std::istreambuf_iterator<char>(in), {});
}

// Loads a fixture into any table and expects it to be read without an issue. The check does not
// stop the test, so callers that index records assert the record count first where a wrong count
// would make the access invalid.
template <class Table>
void load(Table& table, const std::string& name, bool transient = false) {
    table.LoadFromFile(fixture(name), transient);
    // The message after the check is evaluated only when the check fails, so LastLoadIssue() is
    // dereferenced only when there is an issue to show.
    EXPECT_FALSE(table.LastLoadIssue()) << name << ": " << table.LastLoadIssue()->what;
}

// Runs each type through the catalog: the name finds the type, its create() makes the table, and
// load, count and save go through what create() returned. A new type joins the test with one more
// row and its fixture.
TEST(GoldenFiles, EveryTypeSavesItsFileByteForByte) {
    const struct {
        const char* type;
        const char* file;
        std::size_t records;
    } cases[] = {
        {"phonebook", "phonebook.dat", 3},
        {"phonebook", "contacts.dat", 1},
        {"msn", "msn.dat", 3},
        {"voicebox", "voicebox.dat", 2},
        {"planner", "planner.dat", 2},
        {"numbers", "numbers.dat", 3},
        {"journal", "journal.dat", 4},
        {"deflection", "deflection.dat", 2},
        {"aws", "aws.dat", 2},
    };
    for (const auto& c : cases) {
        const TJTableType* type = FindTableType(c.type);
        // This must be an ASSERT, since the next statement dereferences the pointer; an unknown
        // name would otherwise crash the test instead of naming the type.
        ASSERT_NE(type, nullptr) << c.type;
        auto table = type->create();
        load(*table, c.file);
        EXPECT_EQ(table->RecordCount(), c.records) << c.file;
        EXPECT_EQ(table->SaveToBytes(), fileBytes(c.file)) << c.file;
    }
}

// The first file checks plain fields and the options unpacked from one byte; the second checks
// option values that do not have to come back as the byte they were read from.
TEST(GoldenFiles, PhoneBookFieldsAndPackedOptions) {
    TJTelefonbuchTable book;
    load(book, "phonebook.dat");
    ASSERT_EQ(book.RecordCount(), 3u);
    const auto& anna = book.GetRecord(0);
    // Texts are compared as single bytes, here 0xFC for the u-umlaut, not as UTF-8. This source
    // must keep such letters as escapes, whatever its own encoding.
    EXPECT_EQ(anna.Name(), "M\xFCller, Anna");
    EXPECT_EQ(anna.Number(), "0301234567");
    EXPECT_EQ(anna.Category(), "Familie");
    EXPECT_FALSE(anna.UseOwnMsn());
    const auto& uwe = book.GetRecord(1);
    EXPECT_EQ(uwe.SpeedDialKey(), 3);
    EXPECT_EQ(uwe.SpeedDialShift(), 1);
    EXPECT_EQ(uwe.Option2(), 0);
    EXPECT_TRUE(uwe.UseOwnMsn());
    EXPECT_EQ(uwe.OwnMsn(), "5551234");
    const auto& pizza = book.GetRecord(2);
    EXPECT_EQ(pizza.Option1(), 10);
    EXPECT_EQ(pizza.Option2(), 1);
    EXPECT_EQ(pizza.Option3(), 2);
    EXPECT_TRUE(pizza.MarkerFlag());  // "~" alone: the flag with an empty extra text
    EXPECT_EQ(pizza.ExtraText(), "");

    TJTelefonbuchTable odd;
    load(odd, "phonebook_options.dat");
    // Each row holds options 1, 2 and 3 of one record, in file order.
    const int want[][3] = {{10, 3, 2}, {0, 0, 0}, {10, 0, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(odd.GetRecord(i).Option1(), want[i][0]) << i;
        EXPECT_EQ(odd.GetRecord(i).Option2(), want[i][1]) << i;
        EXPECT_EQ(odd.GetRecord(i).Option3(), want[i][2]) << i;
    }
    // The result has its own expected file because unpacking limits values. A byte 0xFF, for
    // example, unpacks to 10, 3 and 2, and these pack again as 0xBA, so a save need not repeat
    // what was loaded.
    EXPECT_EQ(odd.SaveToBytes(), fileBytes("phonebook_options.saved.dat"));
}

// Loading picks the short layout by itself, but saving does not go back to it. The expected bytes
// therefore come from a separate file and not from the one that was read.
TEST(GoldenFiles, PhoneBookWithoutHeaderIsReadShortAndWrittenExtended) {
    TJTelefonbuchTable book;
    load(book, "phonebook_short.dat");
    ASSERT_EQ(book.RecordCount(), 1u);
    EXPECT_EQ(book.GetRecord(0).Name(), "Kurz");
    EXPECT_EQ(book.GetRecord(0).Option1(), 1);
    EXPECT_EQ(book.SaveToBytes(), fileBytes("phonebook_short.saved.dat"));
}

TEST(GoldenFiles, DeletedAndTransientEntriesAreLeftOut) {
    TJTelefonbuchTable book;
    load(book, "phonebook.dat");
    // A second load adds to the table instead of replacing it: 3 entries and 1 contact make 4. The
    // transient argument marks the added record, which the flags below confirm.
    load(book, "contacts.dat", true);
    ASSERT_EQ(book.RecordCount(), 4u);
    EXPECT_EQ(book.GetRecord(3).Flags(), kRecordNew | kRecordTransient);
    EXPECT_EQ(book.GetRecord(3).Name(), "Kollege Klein");
    // The contact is in the table but not in the save, so the bytes are still those of the first
    // file alone.
    EXPECT_EQ(book.SaveToBytes(), fileBytes("phonebook.dat"));
    book.DeleteRecord(&book.GetRecord(1));
    // Deleting is enough to keep the entry out of a save; Pack is not needed for that. The same
    // bytes are expected again after Pack, so packing must not change what is written.
    EXPECT_EQ(book.SaveToBytes(), fileBytes("phonebook_without_2.dat"));
    book.Pack();
    // Of the 4 records, the deleted one is gone. The transient contact still counts, although it
    // is not written, so the count may exceed the number of saved records.
    EXPECT_EQ(book.RecordCount(), 3u);
    EXPECT_EQ(book.SaveToBytes(), fileBytes("phonebook_without_2.dat"));
}

TEST(GoldenFiles, OwnNumberFields) {
    TJMSNTable table;
    load(table, "msn.dat");
    ASSERT_EQ(table.RecordCount(), 3u);
    // The downcast is unchecked; it relies on this table holding TJMSNData records only. The same
    // holds for the casts in the tests below.
    const auto& second = static_cast<TJMSNData&>(table.GetRecord(1));
    EXPECT_EQ(second.Name(), "");
    EXPECT_EQ(second.Msn(), "5559876");
    EXPECT_EQ(second.Option(), 1);
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break, the "d" would become part of the escape.
    EXPECT_EQ(static_cast<TJMSNData&>(table.GetRecord(2)).Name(),
              "B\xFCro \xABS\xFC"
              "d\xBB");
}

TEST(GoldenFiles, VoiceBoxFields) {
    TJVoiceBoxTable table;
    load(table, "voicebox.dat");
    ASSERT_EQ(table.RecordCount(), 2u);
    const auto& evening = static_cast<TJVoiceBoxData&>(table.GetRecord(0));
    // Switches are compared as the stored byte, so 255 must stay 255 and not be turned into 1, or
    // the file would not save unchanged.
    EXPECT_EQ(evening.Active, 255);
    EXPECT_EQ(evening.Name, "Abends");
    EXPECT_EQ(evening.DelayUntilAccept, 15);
    EXPECT_EQ(evening.MaxRecordTime, 120);
    EXPECT_EQ(evening.StartRecordingWithAnnouncement, 255);
    EXPECT_EQ(evening.Msns, "5551234");
    EXPECT_EQ(evening.TimeMode, 1);
    // A time of day is a fraction of a day: 0.75 of 24 hours is 18:00.
    EXPECT_DOUBLE_EQ(evening.TimeFrom, 0.75);
    const auto& holiday = static_cast<TJVoiceBoxData&>(table.GetRecord(1));
    EXPECT_EQ(holiday.HardReject, 255);
    EXPECT_EQ(holiday.BeforeHangUpAnnouncementFile, "tsch\xFCss.wav");
    EXPECT_EQ(holiday.CallerNumber, "030*");
    EXPECT_EQ(holiday.CallerFilter, 3);
    EXPECT_EQ(holiday.ConditionByte, 9);
    // The outer parentheses are needed because the preprocessor does not treat braces as grouping;
    // without them the commas would split the list into extra macro arguments.
    EXPECT_EQ(holiday.WeekDays, (ByteBlock<7>{0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(holiday.FurtherText1, "frei");
    // Distinct bytes in the block make a shift or a swapped order visible, which equal bytes would
    // hide. The 32-bit value below, with four different bytes, does the same for byte order.
    EXPECT_EQ(holiday.Value8, (ByteBlock<8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(holiday.FurtherByte, 77);
    EXPECT_EQ(holiday.FurtherText2, "x");
    EXPECT_EQ(holiday.Value32, 0xDEADBEEFu);
}

TEST(GoldenFiles, PlannerFieldsWithTheShortEmbeddedEntry) {
    TJCallPlannerTable table;
    load(table, "planner.dat");
    ASSERT_EQ(table.RecordCount(), 2u);
    const auto& first = table.GetRecord(0);
    // Split after the escape for the "c" that follows, which is a hex digit too.
    EXPECT_EQ(first.Project(),
              "R\xFC"
              "ckruf");
    EXPECT_EQ(first.Comment(), "vormittags");
    EXPECT_EQ(first.Done(), 0);
    // The entry lies inside the planner record's own stream. If it were read with the wrong
    // length, the fields stored after it would be wrong as well.
    EXPECT_EQ(first.Entry().Name(), "M\xFCller, Anna");
    EXPECT_EQ(first.Entry().Number(), "0301234567");
    const auto& second = table.GetRecord(1);
    EXPECT_EQ(second.SecondText(), "intern");
    EXPECT_EQ(second.Done(), 1);
    EXPECT_EQ(second.Entry().SpeedDialKey(), 3);
    EXPECT_EQ(second.LinkedFile(), "/home/u/angebot.pdf");
    EXPECT_EQ(second.Block()[14], 14);
}

TEST(GoldenFiles, JournalFieldsAndTheCompositeText) {
    TJISDNCallLogTable journal;
    load(journal, "journal.dat");
    ASSERT_EQ(journal.RecordCount(), 4u);
    const auto& first = static_cast<TJISDNCallLogData&>(journal.GetRecord(0));
    const DateTimeParts when = DecodeDateTime(first.CallTime());
    EXPECT_EQ(when, (DateTimeParts{2024, 3, 5, 14, 30, 0, 0, 2}));
    EXPECT_EQ(first.OwnNumber().Digits, "5551234");
    EXPECT_EQ(first.OwnNumber().NumberingPlan, 1);
    EXPECT_EQ(first.PartyNumber().Digits, "0301234567");
    EXPECT_EQ(first.PartyNumber().TypeOfNumber, 2);
    EXPECT_EQ(first.PartyName(), "M\xFCller, Anna");
    EXPECT_EQ(first.Text2, "");
    EXPECT_EQ(first.Reason, 0x3490);
    EXPECT_EQ(first.Duration, 125);
    // 0.12 has no exact binary form, so a small tolerance is allowed; the 1.5 further down is
    // exact and is compared for equality.
    EXPECT_NEAR(first.Charge(), 0.12, 1e-11);
    EXPECT_EQ(first.Direction, 1);
    EXPECT_EQ(first.CallClass(), 'A');

    const auto& second = static_cast<TJISDNCallLogData&>(journal.GetRecord(1));
    EXPECT_EQ(second.Text2, "B\xFCro");
    EXPECT_TRUE(second.DeflectedTo().Deflected);
    EXPECT_EQ(second.DeflectedTo().Number, "0171222333");
    EXPECT_EQ(second.Message, "rec 0001.wav");
    EXPECT_TRUE(second.MessageNew);
    EXPECT_TRUE(second.VoiceBoxMessage);
    EXPECT_EQ(second.CallClass(), 'D');

    const auto& third = static_cast<TJISDNCallLogData&>(journal.GetRecord(2));
    // The duration must be read as signed, or -1 would come back as a large positive number.
    EXPECT_EQ(third.Duration, -1);
    EXPECT_EQ(third.CallClass(), '?');
    EXPECT_EQ(third.Charge(), 1.5);

    const auto& fourth = static_cast<TJISDNCallLogData&>(journal.GetRecord(3));
    // A message can be new without a deflection and without coming from the voice box, so these
    // parts must be recognised independently of each other.
    EXPECT_FALSE(fourth.DeflectedTo().Deflected);
    EXPECT_EQ(fourth.Message, "C:\\Aufnahmen\\anruf.wav");
    EXPECT_TRUE(fourth.MessageNew);
    EXPECT_FALSE(fourth.VoiceBoxMessage);

    // Saved without Pack, so this also checks that the journal leaves out a record that is only
    // deleted.
    journal.DeleteRecord(&journal.GetRecord(1));
    EXPECT_EQ(journal.SaveToBytes(), fileBytes("journal_without_2.dat"));
}

TEST(GoldenFiles, DeflectionFields) {
    TJCallDeflectionTable table;
    load(table, "deflection.dat");
    ASSERT_EQ(table.RecordCount(), 2u);
    const auto& first = static_cast<TJCallDeflectionData&>(table.GetRecord(0));
    EXPECT_EQ(first.Valid(), 255);
    EXPECT_EQ(first.Target.Digits, "01712345678");
    EXPECT_EQ(first.Active, 255);
    EXPECT_EQ(first.Msn, "5551234");
    EXPECT_EQ(first.BasicService, 1);
    const auto& second = static_cast<TJCallDeflectionData&>(table.GetRecord(1));
    EXPECT_EQ(second.CallerNumber, "0891*");
    EXPECT_EQ(second.CallerFilter, 3);
    EXPECT_EQ(second.BasicService, 4);
    EXPECT_EQ(second.TimeMode, 1);
    // Half past five in the afternoon as a fraction of a day, 17.5 / 24, about 0.729. It is not
    // exact in binary, hence the comparison that allows for rounding.
    EXPECT_DOUBLE_EQ(second.TimeTo, 17.5 / 24);
    EXPECT_EQ(second.WeekDays, (ByteBlock<7>{0, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(second.Word1, 7);
    EXPECT_EQ(second.Word2, 0x1234);
    EXPECT_EQ(second.Block5, (ByteBlock<5>{1, 2, 3, 4, 5}));
}

TEST(GoldenFiles, CallForwardingFields) {
    TJAwsTable table;
    load(table, "aws.dat");
    ASSERT_EQ(table.RecordCount(), 2u);
    const auto& first = static_cast<TJAwsData&>(table.GetRecord(0));
    EXPECT_EQ(first.ForwardingType, kForwardUnconditional);
    EXPECT_EQ(first.ServedNumber.Digits, "5551234");
    EXPECT_EQ(first.ForwardedToNumber.Digits, "01712345678");
    EXPECT_EQ(first.AwsState, jasDoActivate);
    const auto& second = static_cast<TJAwsData&>(table.GetRecord(1));
    EXPECT_EQ(second.Info(), 0x3490);
    EXPECT_EQ(second.RequestHandle(), 0x01020304u);
    // The offset comes from the record class, so the test looks at the same status byte as the
    // code that uses the constant.
    EXPECT_EQ(second.StatusBytes[TJAwsData::kTaskResultOffset], 1);
    EXPECT_EQ(second.ForwardingType, kForwardOnNoReply);
    EXPECT_EQ(second.BasicService, 1);
    EXPECT_EQ(AwsStateName(second.AwsState), "jasActivateConfirmed");
    EXPECT_EQ(second.Reserved[9], 9);
}

}  // namespace
}  // namespace korvane
