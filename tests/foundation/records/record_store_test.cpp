// The generic record store: streams, ids and flags, select and sort, update brackets,
// notifications and listeners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/records/jdb_listener.h"
#include "foundation/records/msn_records.h"
#include "foundation/records/number_records.h"
#include "foundation/records/phone_book_records.h"
#include "platform/msg/message_loop.h"

namespace korvane {
namespace {

// Covers the record store from the bytes up: stream reader and writer, then tables with their ids,
// flags, selections, sorting, update brackets and packs, then the database that passes
// notifications to listeners. Most table tests append records, which is silent, then post, delete
// or clear and look at the records, the result set or the messages a Recorder collected. Loads are
// fed hand-written byte strings so that offsets of reported issues can be checked exactly. The
// tables and listeners share one database reached through JDatabase(), so tests make them as
// locals that leave it at the end of their scope. The last test lets posted messages change a
// table in the middle of a load and a save.
RecordBytes bytesOf(std::string_view text) {
    return RecordBytes(text.begin(), text.end());
}

// Records every notification it hears, for any table.
struct Recorder : TJDBListenerTarget {
    // Joining here and leaving in the destructor keeps the database from calling a recorder that
    // is gone. Where a test declares its Recorder decides what is heard: after the setup, the
    // setup's messages are missed.
    Recorder() { JDatabase().AddListener(this); }
    ~Recorder() { JDatabase().RemoveListener(this); }
    void DispatchDbMessage(const TJDBMessage& m) override { heard.push_back(m); }
    std::size_t count(std::uint32_t msg) const {
        std::size_t n = 0;
        for (const auto& m : heard) {
            n += m.Msg == msg ? 1 : 0;
        }
        return n;
    }
    std::vector<TJDBMessage> heard;
};

// Append makes the new record the current one, so a PostCurrent right after this call posts the
// record returned here. Neither the append nor the setters send a notification.
TJMSNData& appendMsn(TJMSNTable& table, std::string msn, std::string name) {
    auto& rec = static_cast<TJMSNData&>(*table.Append());
    rec.SetMsn(std::move(msn));
    rec.SetName(std::move(name));
    return rec;
}

// Reads the result set in its own order rather than the table's, so the outcome of Select and Sort
// shows directly.
std::vector<std::string> resultMsns(const TJTable& table) {
    std::vector<std::string> out;
    for (const auto* rec : table.ResultSet()) {
        out.push_back(static_cast<const TJMSNData*>(rec)->Msn());
    }
    return out;
}

TEST(RecordStream, ReadStringStopsAtZeroAtMaxLenPlusOneOrAtTheEnd) {
    const RecordBytes long600(600, 'x');
    RecordReader reader(long600);
    // No zero turns up, so the reader takes 500 characters and one more, and returns all 501. A
    // result longer than the maximum is thus the sign of an overlong text. The issue is noted at
    // the offset where the text began, here 0.
    EXPECT_EQ(reader.ReadString(500).size(), 501u);
    EXPECT_EQ(reader.Position(), 501u);
    ASSERT_TRUE(reader.FirstIssue());
    EXPECT_EQ(reader.FirstIssue()->offset, 0u);

    // The explicit length 5 is needed, as the string would otherwise end at the zero inside the
    // literal.
    const RecordBytes two = bytesOf(std::string("ab\0cd", 5));
    RecordReader r2(two);
    EXPECT_EQ(r2.ReadString(500), "ab");
    EXPECT_EQ(r2.ReadString(500), "cd");  // cut off by the end: read as far as it goes
    EXPECT_EQ(r2.ReadString(500), "");    // at the end: nothing read
    EXPECT_EQ(r2.Position(), 5u);
    ASSERT_TRUE(r2.FirstIssue());
    // Offset 3 is where "cd" begins, the first text without its ending zero. The read at the end
    // of the stream does not replace this first issue.
    EXPECT_EQ(r2.FirstIssue()->offset, 3u);
}

TEST(RecordStream, ShortFixedFieldsReadAsZerosAndAreNoted) {
    const RecordBytes bytes{0x34, 0x12, 0x78};
    RecordReader reader(bytes);
    // The low byte comes first: 0x34, 0x12 reads as 0x1234.
    EXPECT_EQ(reader.ReadU16(), 0x1234);
    EXPECT_FALSE(reader.FirstIssue());
    // Only one of four bytes is left. The missing upper ones count as zero, giving 0x00000078, and
    // the issue points to offset 2, where the field starts.
    EXPECT_EQ(reader.ReadU32(), 0x78u);
    ASSERT_TRUE(reader.FirstIssue());
    EXPECT_EQ(reader.FirstIssue()->offset, 2u);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(RecordStream, WriteStringEndsAtFirstZeroAndCutsToTheReadersMaximum) {
    RecordWriter writer;
    writer.WriteString("", 500);
    writer.WriteString(std::string("ab\0cd", 5), 500);
    writer.WriteString(std::string(600, 'y'), 500);
    writer.WriteU8(7);
    const RecordBytes& bytes = writer.Bytes();
    // The sizes are one zero for the empty text, "ab" and its zero, 500 characters and a zero, and
    // the single byte. What follows the zero inside "ab\0cd" is not written.
    ASSERT_EQ(bytes.size(), 1u + 3u + 501u + 1u);
    RecordReader reader(bytes);
    EXPECT_EQ(reader.ReadString(500), "");
    EXPECT_EQ(reader.ReadString(500), "ab");
    EXPECT_EQ(reader.ReadString(500), std::string(500, 'y'));
    EXPECT_EQ(reader.ReadU8(), 7);  // the long text did not shift the following field
    EXPECT_FALSE(reader.FirstIssue());
}

TEST(RecordTable, AppendGivesIdsFlagsAndCurrentWithoutNotifying) {
    Recorder recorder;
    TJMSNTable table;
    EXPECT_EQ(table.CurrentIndex(), -1);
    auto* a = table.Append();
    auto* b = table.Append();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Id(), 1);
    EXPECT_EQ(b->Id(), 2);
    // A fresh record is only new; the modified flag comes with the first post.
    EXPECT_EQ(b->Flags(), kRecordNew);
    EXPECT_EQ(b->Table(), &table);
    EXPECT_EQ(table.CurrentIndex(), 1);
    EXPECT_EQ(&table.CurrentRecord(), b);
    EXPECT_EQ(table.FindById(1), a);
    EXPECT_EQ(table.FindById(3), nullptr);
    EXPECT_TRUE(recorder.heard.empty());
    // An index past the end throws, while an unknown id just gives null, so callers need different
    // checks for the two lookups.
    EXPECT_THROW(table.GetRecord(2), std::out_of_range);
    EXPECT_TRUE(table.Locate(*a));
    EXPECT_EQ(table.CurrentIndex(), 0);
}

TEST(RecordTable, AnAppendThatCannotMakeARecordAddsNothing) {
    // The class's create function stands for memory running out. Append turns the exception into a
    // null result, which its callers must expect, and AppendedId maps that null to kNoRecordId.
    const TJRecordClass failing{"Failing",
                                []() -> std::unique_ptr<TJRecord> { throw std::bad_alloc(); }};
    TJTable table(nullptr, failing);
    TJRecord* rec = table.Append();
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(AppendedId(rec), kNoRecordId);
    EXPECT_EQ(table.RecordCount(), 0u);
    EXPECT_EQ(table.CurrentIndex(), -1);
}

TEST(RecordTable, SelectByFlagMasks) {
    TJMSNTable table;
    appendMsn(table, "1", "");
    // SetFlags replaces the flags instead of adding to them: record "3" below is no longer new,
    // and so is missing from the selection with mask 1.
    appendMsn(table, "2", "").SetFlags(kRecordNew | kRecordDeleted);
    appendMsn(table, "3", "").SetFlags(kRecordModified);
    appendMsn(table, "4", "").SetFlags(kRecordTransient);

    struct Case {
        std::uint8_t include, exclude;
        bool firstOnly;
        std::vector<std::string> want;
    };
    // A record is taken when it has at least one of the include bits and none of the exclude bits.
    // With 3 and 4, record "2" matches as new but falls out as deleted, and "4" has neither the
    // new nor the modified bit. An include mask of 0 therefore selects nothing.
    const Case cases[] = {
        {3, 4, false, {"1", "3"}}, {0, 0, false, {}},
        {1, 4, false, {"1"}},      {15, 0, false, {"1", "2", "3", "4"}},
        {3, 4, true, {"1"}},       {8, 0, false, {"4"}},
    };
    for (const auto& c : cases) {
        // Each Select replaces the previous result, so the cases do not depend on their order.
        table.Select(c.include, c.exclude, c.firstOnly);
        EXPECT_EQ(resultMsns(table), c.want) << int(c.include) << "/" << int(c.exclude);
    }
}

TEST(RecordTable, SortByColumnListAndDirection) {
    TJMSNTable table;
    appendMsn(table, "200", "b");
    appendMsn(table, "100", "a");
    appendMsn(table, "100", "c");
    appendMsn(table, "300", "a");
    // Sort works on the result set, so something must be selected first; the order of the records
    // in the table itself stays as it was.
    table.Select(3, 4, false);

    // Column 0 is the number and column 1 the name, which only decides between equal numbers:
    // 100/a comes before 100/c.
    table.Sort("0,1", 1);
    EXPECT_EQ(resultMsns(table), (std::vector<std::string>{"100", "100", "200", "300"}));
    EXPECT_EQ(static_cast<TJMSNData*>(table.ResultSet()[0])->Name(), "a");

    table.Sort("1,0", 2);  // name descending, ties by number descending
    std::vector<std::string> got;
    for (const auto* rec : table.ResultSet()) {
        got.push_back(static_cast<const TJMSNData*>(rec)->Name() + "/" +
                      static_cast<const TJMSNData*>(rec)->Msn());
    }
    // The direction holds for every column in the list, so the two records named "a" come with 300
    // before 100.
    EXPECT_EQ(got, (std::vector<std::string>{"c/100", "b/200", "a/300", "a/100"}));

    table.Sort("-1", 1);  // ids
    EXPECT_EQ(resultMsns(table), (std::vector<std::string>{"200", "100", "100", "300"}));

    // This copy holds record pointers, so the comparison also tells the two records with number
    // 100 apart.
    const auto before = table.ResultSet();
    table.Sort("", 2);
    table.Sort("0", 0);
    table.Sort("7", 1);  // an unknown column compares equal
    EXPECT_EQ(table.ResultSet(), before);

    // A malformed column list must be refused before any record is moved, as the unchanged result
    // afterwards shows.
    EXPECT_THROW(table.Sort("0,x", 1), std::invalid_argument);
    EXPECT_THROW(table.Sort("0,,1", 1), std::invalid_argument);
    EXPECT_EQ(table.ResultSet(), before);
}

TEST(RecordTable, PostAndDeleteNotifyOutsideABracketOnly) {
    Recorder recorder;
    TJMSNTable table;
    auto& rec = appendMsn(table, "1", "one");
    table.PostCurrent();
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].Msg, JDB_RECORDCHANGED);
    EXPECT_EQ(JDBRecord(recorder.heard[0]), &rec);
    EXPECT_EQ(JDBTable(recorder.heard[0]), &table);
    // Posting adds the modified flag and leaves the new flag in place.
    EXPECT_EQ(rec.Flags(), kRecordNew | kRecordModified);

    recorder.heard.clear();
    // Brackets nest. The inner EndUpdate only counts down, and the outermost one sends a single
    // table change for the posts and the delete together.
    table.BeginUpdate();
    table.BeginUpdate();
    table.PostRecord(&rec);
    table.DeleteRecord(&rec);
    table.PostRecord(nullptr);
    table.EndUpdate();
    EXPECT_TRUE(recorder.heard.empty());
    table.EndUpdate();
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].Msg, JDB_TABLECHANGED);
    // A collected change names no single record, so handlers must be ready for an empty record
    // parameter.
    EXPECT_EQ(recorder.heard[0].wParam, 0u);

    recorder.heard.clear();
    // If the count fell to -1, the next BeginUpdate would only bring it back to 0 and its bracket
    // would hold nothing back.
    table.EndUpdate();  // never below 0
    EXPECT_EQ(table.UpdateCount(), 0);
    table.BeginUpdate();
    table.EndUpdate();  // nothing pending, nothing sent
    EXPECT_TRUE(recorder.heard.empty());
}

TEST(RecordTable, ClearSendsOneTableChangeAndResetsIds) {
    TJMSNTable table;
    appendMsn(table, "1", "");
    appendMsn(table, "2", "");
    table.Select(3, 4, false);
    // Created after the appends and the select, so that only the messages of the Clear are
    // counted.
    Recorder recorder;
    table.Clear();
    EXPECT_EQ(recorder.count(JDB_TABLECHANGED), 1u);
    EXPECT_EQ(recorder.count(JDB_RECORDCHANGED), 0u);
    EXPECT_EQ(table.RecordCount(), 0u);
    // The result set points at the table's records and has to be emptied together with them.
    EXPECT_TRUE(table.ResultSet().empty());
    EXPECT_EQ(table.CurrentIndex(), -1);
    // Numbering starts over after a Clear, so an id remembered from before may later belong to a
    // different record.
    EXPECT_EQ(table.Append()->Id(), 1);
}

TEST(RecordTable, DestroyingATableAnnouncesNothing) {
    // A listener that saves its table whenever it changes, as the program's lists do.
    auto table = std::make_unique<TJMSNTable>();
    table->SetTableName("KVTelDbMSN");
    appendMsn(*table, "5551", "Office");
    appendMsn(*table, "5552", "Fax");
    TJDBListener saver;
    saver.SetJTableName("KVTelDbMSN");
    RecordBytes saved;
    // The handler goes through this plain pointer because reset() empties the unique_ptr before it
    // destroys the table; a notification sent from the destructor would still reach the save and
    // change the stored bytes.
    const TJMSNTable* list = table.get();
    saver.OnDbChange = [&](TJDBListener&) { saved = list->SaveToBytes(); };
    table->PostCurrent();
    const RecordBytes bothRecords = saved;
    ASSERT_FALSE(bothRecords.empty());

    Recorder recorder;
    table.reset();
    EXPECT_TRUE(recorder.heard.empty());
    // Had the destruction been announced, the handler would have run in the middle of it and
    // replaced the good save with whatever was left of the table.
    EXPECT_EQ(saved, bothRecords);
}

TEST(RecordTable, PackFreesDeletedRecordsAndKeepsTheResultSetValid) {
    TJMSNTable table;
    auto& a = appendMsn(table, "1", "");
    auto& b = appendMsn(table, "2", "");
    auto& c = appendMsn(table, "3", "");
    table.Select(3, 4, false);
    // Record c sits at index 2 and moves to index 1 when b is packed away. The current position
    // has to follow the record, not keep the number.
    table.Locate(c);
    table.DeleteRecord(&b);
    EXPECT_EQ(table.RecordCount(), 3u);  // stays until a pack
    // Inside a bracket the Pack is only remembered, and the closing EndUpdate carries it out.
    // Pointers to deleted records thus stay usable until then.
    table.BeginUpdate();
    table.Pack();
    EXPECT_EQ(table.RecordCount(), 3u);  // the pack waits for the bracket
    table.EndUpdate();
    EXPECT_EQ(table.RecordCount(), 2u);
    EXPECT_EQ(resultMsns(table), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(&table.CurrentRecord(), &c);
    table.DeleteCurrent();
    table.Pack();
    // When the current record itself is packed away, no neighbour takes its place; the table is
    // left without a current record.
    EXPECT_EQ(table.CurrentIndex(), -1);
    EXPECT_EQ(resultMsns(table), (std::vector<std::string>{"1"}));
    // The surviving record keeps its address through both packs, so references to records that
    // were not deleted remain valid.
    EXPECT_EQ(&table.GetRecord(0), &a);
}

TEST(RecordTable, DeletedRecordsAreNotSaved) {
    TJMSNTable table;
    appendMsn(table, "1", "a");
    auto& gone = appendMsn(table, "2", "b");
    table.DeleteRecord(&gone);
    const RecordBytes saved = table.SaveToBytes();
    // The octal escape takes at most three digits, so "\0001" is a zero byte followed by the
    // character 1. The five bytes are the name "a" and its zero, the number "1" and its zero, and
    // an option byte of 0.
    EXPECT_EQ(saved, bytesOf(std::string("a\0001\0\0", 5)));
}

TEST(RecordTable, ExtendedHeaderRules) {
    TJTelefonbuchTable book;
    EXPECT_TRUE(book.SaveToBytes().empty());  // empty: no header
    auto* rec = book.Append();
    book.DeleteRecord(rec);
    // The header depends on the table holding any record at all, even one that is itself left out
    // of the save.
    EXPECT_EQ(book.SaveToBytes(), bytesOf("JFM2"));  // only deleted records: header alone

    // Loading nothing adds nothing and leaves the current index.
    book.SetCurrentIndex(0);
    RecordReader empty(RecordBytes{});
    book.LoadFromStream(empty);
    EXPECT_EQ(book.RecordCount(), 1u);
    EXPECT_EQ(book.CurrentIndex(), 0);

    // A table without the extended format reads "JFM2" as data.
    TJNumberTable numbers;
    // The literal is split so that "\0" and "12" are not read together as one octal escape. The
    // length is 4 + 1 + 2 + 1 = 8 bytes.
    const RecordBytes stream =
        bytesOf(std::string("JFM2\0"
                            "12\0",
                            8));
    RecordReader reader(stream);
    numbers.LoadFromStream(reader);
    ASSERT_EQ(numbers.RecordCount(), 2u);
    EXPECT_EQ(static_cast<TJNumberData&>(numbers.GetRecord(0)).Number(), "JFM2");
    // The suspicious text is kept as an ordinary number and written back unchanged; the load only
    // reports it.
    EXPECT_EQ(numbers.SaveToBytes(), stream);
    // ... and says that it is most likely another table's stream.
    ASSERT_TRUE(numbers.LastLoadIssue());
    EXPECT_EQ(numbers.LastLoadIssue()->offset, 0u);
    EXPECT_NE(numbers.LastLoadIssue()->what.find("JFM2"), std::string::npos);
    book.Append();  // where the header belongs it is no issue
    const RecordBytes bookStream = book.SaveToBytes();
    RecordReader again(bookStream);
    book.LoadFromStream(again);
    EXPECT_FALSE(book.LastLoadIssue());
}

TEST(RecordTable, LoadingAppendsWithFreshIdsAndTheTransientMark) {
    TJNumberTable table;
    table.Append();
    const RecordBytes stream =
        bytesOf(std::string("1\0"
                            "2\0",
                            4));
    RecordReader first(stream);
    table.LoadFromStream(first);
    RecordReader second(stream);
    table.LoadTransientFromStream(second);
    // One appended record and two from each load make five. Loads add behind what is there and
    // leave the current index alone.
    ASSERT_EQ(table.RecordCount(), 5u);
    EXPECT_EQ(table.CurrentIndex(), 0);
    std::vector<int> ids, flags;
    for (std::size_t i = 0; i < table.RecordCount(); ++i) {
        ids.push_back(table.GetRecord(i).Id());
        flags.push_back(table.GetRecord(i).Flags());
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
    // The value 9 is the new flag, 1, together with the transient flag, 8, which only the second
    // load sets.
    EXPECT_EQ(flags, (std::vector<int>{1, 1, 1, 9, 9}));
    EXPECT_FALSE(table.LastLoadIssue());
}

// Only whole records are kept: a record that the stream cuts off (a save that died, a torn
// append) or whose text runs past its longest length (the fields after it are out of place)
// ends the load, and is reported with where it began; the records before it stay.
TEST(RecordTable, ALoadKeepsOnlyWholeRecords) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> names;  // of the records kept
        std::size_t issueOffset;
        const char* issue;
    };
    using namespace std::string_literals;
    // The s suffix keeps the zeros inside the literals, and the pieces are split so that no escape
    // swallows the character after it. This record is 5 bytes long, so a second one begins at
    // offset 5.
    const std::string first =
        "a\0"
        "1\0"
        "\x05"s;  // Name, Msn, option byte
    // The issue offset is where the failing field starts, while the text names the record's own
    // start. In the first case "b" and its zero take offsets 5 and 6, "2" and its zero 7 and 8, so
    // the option byte is missed at 9. In the second case the cut-off number itself starts at 7.
    const Case cases[] = {
        {"the last record's option byte is missing",
         first + "b\0"
                 "2\0"s,
         {"a"},
         9,
         "record 2 (from offset 5)"},
        {"the last record's text is cut off",
         first + "b\0"
                 "2"s,
         {"a"},
         7,
         "record 2 (from offset 5)"},
        {"a text runs past its longest length",
         first + std::string(501, 'x') +
             "\0"
             "2\0"
             "\x07"
             "c\0"
             "3\0"
             "\x01"s,
         {"a"},
         5,
         "record 2 (from offset 5)"},
        {"the first record is cut off",
         "a\0"
         "1"s,
         {},
         2,
         "record 1 (from offset 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJMSNTable table;
        const RecordBytes stream = bytesOf(c.stream);
        RecordReader reader(stream);
        table.LoadFromStream(reader);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < table.RecordCount(); ++i) {
            names.emplace_back(static_cast<TJMSNData&>(table.GetRecord(i)).Name());
        }
        // In the overlong case a complete record "c" follows, yet it is not loaded either: after
        // the overrun the reader no longer knows where a record begins.
        EXPECT_EQ(names, c.names);
        ASSERT_TRUE(table.LastLoadIssue());
        EXPECT_EQ(table.LastLoadIssue()->offset, c.issueOffset);
        EXPECT_NE(table.LastLoadIssue()->what.find(c.issue), std::string::npos)
            << table.LastLoadIssue()->what;
        // Saved back, only the whole records remain, and they load without a word.
        const RecordBytes saved = table.SaveToBytes();
        TJMSNTable again;
        RecordReader savedReader(saved);
        again.LoadFromStream(savedReader);
        EXPECT_EQ(again.RecordCount(), c.names.size());
        EXPECT_FALSE(again.LastLoadIssue());
    }
}

TEST(RecordTable, AssignCopiesFieldsOnlyBetweenRecordsOfOneClass) {
    TJTelefonbuchData source;
    source.SetName("Anna");
    source.SetNumber("0301234");
    source.SetNote("Family");
    source.SetUseOwnMsn(true);
    source.SetOwnMsn("555");
    source.SetFlags(kRecordTransient);  // a contact of another source copies all the same
    source.SetId(42);
    TJTelefonbuchData copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Name(), "Anna");
    EXPECT_EQ(copy.Number(), "0301234");
    EXPECT_EQ(copy.Note(), "Family");
    EXPECT_TRUE(copy.UseOwnMsn());
    EXPECT_EQ(copy.OwnMsn(), "555");
    // Flags and id describe a record's standing in its own table, so Assign leaves them alone and
    // the copy keeps its zeros.
    EXPECT_EQ(copy.Flags(), 0);
    EXPECT_EQ(copy.Id(), 0);

    TJMSNData other;
    try {
        other.Assign(source);
        FAIL() << "no exception";
    } catch (const ERecordStoreError& e) {
        // The whole message text is compared, so rewording the exception breaks this test.
        EXPECT_STREQ(e.what(), "JRecord.Assign: Different Class Types!");
    }
}

TEST(RecordDatabase, TablesRegisterAndAreFoundByExactName) {
    TJMSNTable a;
    TJNumberTable b;
    a.SetTableName("KVDbMsn");
    b.SetTableName("KVDbRecent");
    EXPECT_EQ(JDatabase().FindTable("KVDbMsn"), &a);
    EXPECT_EQ(JDatabase().FindTable("kvdbmsn"), nullptr);
    // Counted relative to the tables alive now. A table registers when it is made, even without a
    // name, and leaves when it is destroyed.
    const auto before = JDatabase().TableCount();
    {
        TJMSNTable c;
        EXPECT_EQ(JDatabase().TableCount(), before + 1);
    }
    EXPECT_EQ(JDatabase().TableCount(), before);
}

TEST(RecordDatabase, ListenerHearsItsTableByName) {
    TJMSNTable journal;
    journal.SetTableName("KVDbCallLog");
    TJMSNTable other;
    other.SetTableName("Other");
    TJDBListener listener;
    listener.SetJTableName("KVDbCallLog");
    EXPECT_TRUE(listener.ResolveTable());
    EXPECT_EQ(listener.Table(), &journal);

    std::vector<TJRecord*> seen;
    listener.OnDbChange = [&](TJDBListener& sender) {
        EXPECT_EQ(&sender, &listener);
        seen.push_back(sender.LastChangedRecord());
    };
    auto* rec = journal.Append();
    journal.PostCurrent();
    other.PostRecord(other.Append());
    journal.BeginUpdate();
    journal.DeleteRecord(rec);
    journal.EndUpdate();
    // The post delivers the record itself and the bracketed delete a null, while the post on the
    // other table is not heard at all.
    EXPECT_EQ(seen, (std::vector<TJRecord*>{rec, nullptr}));
    EXPECT_EQ(listener.LastChangedRecord(), nullptr);

    TJDBListener unnamed;  // an empty name matches tables without a name
    int heard = 0;
    unnamed.OnDbChange = [&](TJDBListener&) { ++heard; };
    TJNumberTable plain;
    plain.PostRecord(plain.Append());
    EXPECT_EQ(heard, 1);
}

TEST(RecordDatabase, ListenersMayJoinAndLeaveWhileANotificationIsDelivered) {
    TJMSNTable table;
    table.SetTableName("T");
    auto late = std::make_unique<TJDBListener>();
    std::unique_ptr<TJDBListener> joined;
    int lateHeard = 0, joinedHeard = 0;
    late->SetJTableName("T");
    late->OnDbChange = [&](TJDBListener&) { ++lateHeard; };

    TJDBListener first;
    first.SetJTableName("T");
    first.OnDbChange = [&](TJDBListener&) {
        late.reset();  // a listener later in the list leaves
        // The handler runs for the second post too; without this check it would destroy the joined
        // listener and make a new one in the middle of that delivery.
        if (!joined) {
            joined = std::make_unique<TJDBListener>();
            joined->SetJTableName("T");
            joined->OnDbChange = [&](TJDBListener&) { ++joinedHeard; };
        }
    };
    // "late" registered before "first": it hears the first notification, then is gone.
    table.PostRecord(table.Append());
    EXPECT_EQ(lateHeard, 1);
    EXPECT_EQ(joinedHeard, 0);  // joined during delivery: hears from the next one on
    table.PostCurrent();
    EXPECT_EQ(lateHeard, 1);
    EXPECT_EQ(joinedHeard, 1);

    // A listener that leaves before its turn is skipped, not called through a freed object.
    auto victim = std::make_unique<TJDBListener>();
    victim->SetJTableName("T");
    int victimHeard = 0;
    victim->OnDbChange = [&](TJDBListener&) { ++victimHeard; };
    // The victim was registered after "first", so this handler runs before its turn and destroys
    // it while the delivery is still under way.
    first.OnDbChange = [&](TJDBListener&) { victim.reset(); };
    table.PostCurrent();
    EXPECT_EQ(victimHeard, 0);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Long loads and saves handle the messages waiting for the thread's loop every 50 records;
// what a handler does to the table then cannot pull records from under the save.
TEST(RecordTable, LongLoadsAndSavesKeepTheMessageLoopAlive) {
    // The loop must exist before the targets below, which are created on it. The test never runs
    // it, so a posted message can only be handled by the load or the save itself.
    platform::MessageLoop loop;
    TJNumberTable source;
    for (int i = 0; i < 120; ++i) {
        source.AddRecent(std::to_string(i), 1000);
    }
    const RecordBytes bytes = source.SaveToBytes();

    TJNumberTable table;
    std::size_t seenDuringLoad = 0;
    platform::MessageTarget target(loop, [&](const platform::Message&) -> platform::LResult {
        seenDuringLoad = table.RecordCount();
        return 0;
    });
    ASSERT_TRUE(platform::postMessage(target.handle(), platform::kWmUser));
    RecordReader reader(bytes);
    table.LoadFromStream(reader);
    // The message was waiting before the load began, so it is handled at the first stop, after 50
    // records, and these are already visible in the table by then.
    EXPECT_EQ(seenDuringLoad, 50u);
    EXPECT_EQ(table.RecordCount(), 120u);

    // The save comes to this message partway through and loses all its records. It therefore has
    // to look at the table afresh after each stop instead of relying on a count or position taken
    // earlier.
    platform::MessageTarget clearer(loop, [&](const platform::Message&) -> platform::LResult {
        table.Clear();
        return 0;
    });
    ASSERT_TRUE(platform::postMessage(clearer.handle(), platform::kWmUser));
    const RecordBytes saved = table.SaveToBytes();
    // A count of 0 proves that the clearing ran inside the save, as nothing else handled messages
    // in between.
    EXPECT_EQ(table.RecordCount(), 0u);
    EXPECT_LT(saved.size(), bytes.size());  // the save ended with the records it still had
}

}  // namespace
}  // namespace korvane
