// Behaviour of the list records beyond their layouts: comparisons, due states, the dialable
// number, and the mends that keep streams in step.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/records/call_planner_records.h"
#include "foundation/records/msn_records.h"
#include "foundation/records/phone_book_records.h"
#include "foundation/records/voice_box_records.h"
#include "tests/support/thread_exit_registrations.h"

namespace korvane {
namespace {

// Times are in days, so a minute is 1/1440. The limits belong to the later state: 59 minutes is
// within the hour, 60 is not, and a full day is already later. Any nonzero done byte wins over the
// time, even for an entry ten days overdue.
TEST(CallPlanner, DueStateByTimeLeft) {
    const double now = 45000.5;
    const double minute = 1.0 / 1440.0;
    struct Case {
        double dueIn;
        std::uint8_t done;
        std::int32_t want;
    };
    const Case cases[] = {
        {-10, 0, kDueNow},
        {0, 0, kDueNow},
        {59 * minute, 0, kDueWithinHour},
        {60 * minute, 0, kDueWithinDay},
        {0.999, 0, kDueWithinDay},
        {1.0, 0, kDueLater},
        {-10, 1, kDueDone},
        {30 * minute, 255, kDueDone},
    };
    for (const auto& c : cases) {
        TJCallPlannerData entry;
        // At this size a double resolves about 7e-12 of a day, so the sum is rounded and the time
        // left at the 60-minute limit need not be exactly one hour. Changing how DueState compares
        // can tip that case.
        entry.SetDueTime(now + c.dueIn);
        entry.SetDone(c.done);
        EXPECT_EQ(entry.DueState(now), c.want) << c.dueIn << " done " << int(c.done);
    }
}

// The done entry has the earliest due time, so it would come first if the sort looked at time
// alone.
TEST(CallPlanner, DoneEntriesSortLastByDue) {
    TJCallPlannerTable table;
    const struct {
        const char* subject;
        double due;
        std::uint8_t done;
    } rows[] = {{"late", 99999.0, 0}, {"done", 1.0, 1}, {"early", 45000.0, 0}};
    for (const auto& row : rows) {
        auto& rec = static_cast<TJCallPlannerData&>(*table.Append());
        rec.SetSubject(row.subject);
        rec.SetDue(row.due);
        rec.SetDone(row.done);
    }
    // Select comes before Sort, and the order is then read from ResultSet rather than from the
    // table's own records.
    table.Select(3, 4, false);
    table.Sort("0", 1);
    std::vector<std::string> order;
    for (const auto* rec : table.ResultSet()) {
        order.push_back(static_cast<const TJCallPlannerData*>(rec)->Subject());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"early", "late", "done"}));
}

// A transient entry on its own writes nothing, but inside a planner record its place in the stream
// is fixed. If it were skipped, the reader would take the bytes that follow for the entry.
TEST(CallPlanner, TheEmbeddedEntryIsWrittenEvenWhenMarkedTransient) {
    TJCallPlannerData entry;
    entry.SetSubject("s");
    entry.Entry().SetName("n");
    entry.Entry().SetFlags(kRecordTransient);
    // A field set as a witness: it reads back right only if reader and writer agree on the length
    // of the data before it. AtEnd then shows that nothing is left over.
    entry.SetFourthText("f");
    RecordWriter writer;
    entry.SaveToStream(writer, false);
    RecordReader reader(writer.Bytes());
    TJCallPlannerData back;
    back.LoadFromStream(reader, false);
    EXPECT_EQ(back.Entry().Name(), "n");
    EXPECT_EQ(back.FourthText(), "f");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.FirstIssue());
}

TEST(PhoneBook, SetNumberStoresTheDialableFormOfANewNumberOnly) {
    int calls = 0;
    // The rule is shared by all entries and holds a reference to the local counter, so it must be
    // reset before this test returns.
    SetDialableNumberRule([&](const std::string& number) {
        ++calls;
        return "0" + number;
    });
    TJTelefonbuchData entry;
    entry.SetNumber("301234");
    EXPECT_EQ(entry.Number(), "301234");
    for (std::size_t i = 0; i < TJTelefonbuchData::kDialableCopies; ++i) {
        EXPECT_EQ(entry.DialableNumber(i), "0301234");
    }
    entry.SetNumber("301234");
    // One call serves all the copies read above, and setting the same number again does not call
    // the rule a second time.
    EXPECT_EQ(calls, 1);
    SetDialableNumberRule(nullptr);
    entry.SetNumber("999");
    EXPECT_EQ(entry.DialableNumber(), "999");  // without rules a number is dialled as it is
}

// The forms of the last number looked up are kept for each thread without a destructor to
// register for the thread's end (glibc ends the process when that registration finds no
// memory); a number longer than what is kept is looked up afresh, and a new rule is heeded.
TEST(PhoneBook, DialableFormsOnAThreadRegisterNothingForItsEnd) {
    SetDialableNumberRule([](const std::string& number) { return "0" + number; });
    TJTelefonbuchData shortEntry;
    shortEntry.SetNumber("301234");
    TJTelefonbuchData longEntry;
    const std::string longNumber(200, '7');
    longEntry.SetNumber(longNumber);
    // Starts at -1 so that the final check for 0 passes only if the thread really stored its
    // count.
    int registrations = -1;
    std::thread([&] {
        for (std::size_t i = 0; i < TJTelefonbuchData::kDialableCopies; ++i) {
            // Short, long, short: the long number must neither be cut nor leave its forms behind
            // for the short one.
            EXPECT_EQ(shortEntry.DialableNumber(i), "0301234");
            EXPECT_EQ(longEntry.DialableNumber(i), "0" + longNumber);
            EXPECT_EQ(shortEntry.DialableNumber(i), "0301234");
        }
        SetDialableNumberRule([](const std::string& number) { return "9" + number; });
        // The number was not set again after the rule changed, so forms kept from the earlier
        // reads must be dropped here: "0301234" becomes "9301234".
        EXPECT_EQ(shortEntry.DialableNumber(1), "9301234");
        // Taken last, on the thread itself, so that it counts whatever the reads above may have
        // registered. The join makes the value available to the test.
        registrations = testing::ThreadExitRegistrations();
    }).join();
    SetDialableNumberRule(nullptr);
    EXPECT_EQ(registrations, 0);
}

TEST(PhoneBook, PackedOptionByte) {
    TJTelefonbuchData entry;
    entry.SetOption1(10);
    entry.SetOption2(3);
    entry.SetOption3(2);
    // Option 1 fills the low four bits, option 2 the next two and option 3 the top two: 10 + (3 <<
    // 4) + (2 << 6) = 0x0A + 0x30 + 0x80 = 0xBA.
    EXPECT_EQ(entry.PackedOptions(), 0xBA);
    entry.SetOption1(0x1F);  // only the bits the byte has room for are written
    EXPECT_EQ(entry.PackedOptions() & 0x0F, 0x0F);
    // Unpacking limits what the bits could hold: 0xFF has 15, 3 and 3 but gives 10, 3 and 2. With
    // option 1 at 0, option 3 is dropped, so 0xC0 gives all zeros, while option 2 stays, as 0x30
    // shows.
    const struct {
        std::uint8_t packed;
        int o1, o2, o3;
    } cases[] = {{0xFF, 10, 3, 2}, {0xC0, 0, 0, 0},  {0x43, 3, 0, 1},
                 {0x30, 0, 3, 0},  {0x8B, 10, 0, 2}, {0x01, 1, 0, 0}};
    for (const auto& c : cases) {
        // The same entry is used throughout, so each call must overwrite all three options,
        // including with zeros.
        entry.UnpackOptions(c.packed);
        EXPECT_EQ(entry.Option1(), c.o1) << int(c.packed);
        EXPECT_EQ(entry.Option2(), c.o2) << int(c.packed);
        EXPECT_EQ(entry.Option3(), c.o3) << int(c.packed);
    }
}

TEST(PhoneBook, ATransientEntryWritesNothing) {
    TJTelefonbuchData entry;
    entry.SetName("contact");
    entry.SetFlags(kRecordTransient | kRecordNew);
    RecordWriter writer;
    entry.SaveToStream(writer, true);
    EXPECT_EQ(writer.Size(), 0u);
}

TEST(OwnNumbers, AnEmptyNameIsASingleZeroByte) {
    TJMSNData msn;
    msn.SetMsn("5");
    RecordWriter writer;
    msn.SaveToStream(writer, false);
    // The empty name is its terminator alone, then come "5" with its terminator and one more zero
    // byte.
    EXPECT_EQ(writer.Bytes(), (RecordBytes{0, '5', 0, 0}));
}

// Inactive profiles are added before and between active ones, and both 1 and 255 must come ahead
// of them.
TEST(VoiceBox, ActiveProfilesSortFirst) {
    TJVoiceBoxTable table;
    for (const std::uint8_t active : {0, 255, 0, 1}) {
        static_cast<TJVoiceBoxData&>(*table.Append()).Active = active;
    }
    table.Select(3, 4, false);
    table.Sort("0", 1);
    std::vector<int> order;
    for (const auto* rec : table.ResultSet()) {
        order.push_back(static_cast<const TJVoiceBoxData*>(rec)->Active);
    }
    EXPECT_EQ(order, (std::vector<int>{255, 1, 0, 0}));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// MatchPrefix gives 2 for the whole name, 1 if either text begins with the other, and 0 otherwise.
// MatchText gives 3 if the text occurs in the name, number or note, and 0 otherwise. Case is
// ignored, also for umlauts: 0xDC matches 0xFC.
TEST(PhoneBook, MatchPrefixAndText) {
    TJTelefonbuchData entry;
    entry.SetName("M\xFCller, Anna");
    entry.SetNumber("0301234");
    entry.SetNote("Familie");
    const struct {
        const char* text;
        std::int32_t prefix, text3;
    } cases[] = {
        {"m\xDCl", 1, 3},               // first letters in other case (with an umlaut)
        {"M\xDCLLER, ANNA", 2, 3},      // the whole name in other case
        {"M\xFCller, Anna und", 1, 0},  // the name is a prefix of the text
        {"Mei", 0, 0},
        {"", 1, 0},  // an empty text is a prefix of every name and occurs nowhere
        {"1234", 0, 3},
        {"famil", 0, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entry.MatchPrefix(c.text), c.prefix) << c.text;
        EXPECT_EQ(entry.MatchText(c.text), c.text3) << c.text;
    }
    TJTelefonbuchData empty;
    // Equality goes before the prefix rule: an empty text is the whole of an empty name, hence 2
    // and not 1.
    EXPECT_EQ(empty.MatchPrefix(""), 2);
}

// By plain byte value "Mittag" would come before "abend", and 0xDC before 0xFC. With case ignored,
// the two umlaut names agree up to their third letter, and "l" before "r" decides.
TEST(VoiceBox, NamesSortIgnoringCase) {
    TJVoiceBoxTable table;
    for (const char* name : {"\xDC"
                             "ber",
                             "abend", "Mittag",
                             "\xFC"
                             "bel"}) {
        static_cast<TJVoiceBoxData&>(*table.Append()).Name = name;
    }
    table.Select(3, 4, false);
    // Column "1" sorts by name, whereas "0" in the test above sorts by the active byte.
    table.Sort("1", 1);
    std::vector<std::string> order;
    for (const auto* rec : table.ResultSet()) {
        order.push_back(static_cast<const TJVoiceBoxData*>(rec)->Name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"abend", "Mittag",
                                               "\xFC"
                                               "bel",
                                               "\xDC"
                                               "ber"}));
}

}  // namespace
}  // namespace korvane
