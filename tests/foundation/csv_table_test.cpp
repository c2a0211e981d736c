/*
 * Runs TCSVTable over small text files in a temp folder: opening and creating, reads by row and
 * column, selects and lookups with their flags, row edits, copying and list view output. The
 * fixture hands out open tables; a test sets the query properties, calls Select or Lookup and
 * compares the result list, the out parameters or LastError. Rows and columns count from 1. Edits
 * stay in the table until Commit, so the tests that look for edited rows in the file commit first,
 * and Rollback returns to the last committed rows.
 */
#include "foundation/csv_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

class CSVTableTest : public ::testing::Test {
  protected:
    // An open table over a new file with the given text.
    TCSVTable& table(const std::string& text, char separator = ';', std::uint16_t columns = 0) {
        // The table belongs to owner_, so the returned reference stays good until the fixture
        // goes, and one test can hold several tables.
        TCSVTable& t = owner_.CreateOwned<TCSVTable>();
        // A running number gives each table its own file: the copy test has t1.txt and t2.txt open
        // together.
        t.CSVFile = folder_.write("t" + std::to_string(++files_) + ".txt", text);
        t.Separator = separator;
        t.ColumnCount = columns;
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and so needs a void
        // function.
        EXPECT_TRUE(t.Open(false));
        return t;
    }
    // Flags 12 are 8 (match from the beginning) plus 4 (ignore case), and every field begins with
    // the empty text, so each row comes back. The list is cleared first so that the result can't
    // depend on an earlier select.
    static std::vector<std::string> readAll(TCSVTable& t) {
        t.ResultList().clear();
        t.SetSelectMode(smNumberedRows);
        t.Select("", &t, &TCSVTable::FieldCallback, 12, 0, "", "");
        return t.ResultList();
    }

    // Declared before owner_ and therefore destroyed after it: the folder object outlives the
    // tables that use its files.
    testing::TempFolder folder_;
    TComponentEx owner_;
    int files_ = 0;
};

TEST_F(CSVTableTest, SelectFlagsFollowTheOptions) {
    struct Case {
        TQueryOptions query;
        TSearchOptions search;
        std::uint32_t flags;
    };
    // The flags add up: 1 for qoSelectSpecified, 2 for qoSearchSpecified, 4 when
    // qoSearchCaseSensitive is absent, 16 for qoSearchBinary, 8 for a match from the beginning and
    // 32 from the end. An exact search adds nothing. The last case gives 1 + 2 + 4 + 16 + 32 = 55.
    const Case cases[] = {
        {{qoSearchCaseSensitive}, soSearchFromBeginning, 8},  // the defaults
        {{}, soSearchExact, 4},
        {{qoSelectSpecified, qoSearchCaseSensitive}, soSearchExact, 1},
        {{qoSearchSpecified, qoSearchCaseSensitive}, soSearchExact, 2},
        {{qoSearchBinary, qoSearchCaseSensitive}, soSearchExact, 16},
        {{qoSearchCaseSensitive}, soSearchFromEnd, 32},
        {{qoSelectSpecified, qoSearchSpecified, qoSearchBinary}, soSearchFromEnd, 55},
    };
    TCSVTable t;
    EXPECT_EQ(t.GetSelectFlags(), 8u);
    EXPECT_EQ(t.Separator, ';');
    EXPECT_EQ(t.CompareMode, compareAuto);
    for (const Case& c : cases) {
        t.QueryOptions = c.query;
        t.SearchOptions = c.search;
        EXPECT_EQ(t.GetSelectFlags(), c.flags) << c.flags;
    }
}

TEST_F(CSVTableTest, MissingFileRaisesUnlessItMayBeCreated) {
    TCSVTable t;
    t.CSVFile = folder_.file("new.txt");
    try {
        t.Open(false);
        FAIL() << "no exception for a missing file";
    } catch (const ECSVError& e) {
        EXPECT_EQ(e.ErrorCode(), -20);
        EXPECT_STREQ(e.what(), "Error in dbfile.dll: #-20=File not found)");
    }
    EXPECT_FALSE(t.IsOpen());
    EXPECT_TRUE(t.Open(true));
    EXPECT_TRUE(t.Open(true));  // already open
    EXPECT_EQ(t.GetTableInfo(0), 0);
    EXPECT_EQ(testing::TempFolder::read(t.CSVFile), "");
    // On a closed table the row count is 0 and Commit and Rollback answer false; neither raises.
    t.Close();
    EXPECT_FALSE(t.IsOpen());
    EXPECT_EQ(t.GetTableInfo(0), 0);
    EXPECT_FALSE(t.Commit());
    EXPECT_FALSE(t.Rollback());
}

TEST_F(CSVTableTest, ReadFieldPastTheLastRowFailsWithAnEmptyText) {
    TCSVTable& t = table("Meier;0301234;3;Privat\r\nSchulz;089555;;Arbeit\r\n", ';', 4);
    EXPECT_EQ(t.GetTableInfo(0), 2);
    EXPECT_EQ(t.GetTableInfo(1), 4);
    std::string text;
    EXPECT_TRUE(t.ReadField(2, 4, text));
    // The rows end in CR LF, and neither byte becomes part of the last field.
    EXPECT_EQ(text, "Arbeit");
    EXPECT_TRUE(t.ReadField(2, 3, text));
    // An empty field also gives an empty text; the true result is what tells it from a row past
    // the end.
    EXPECT_EQ(text, "");
    EXPECT_FALSE(t.ReadField(3, 1, text));  // End of File is tolerated, not raised
    EXPECT_EQ(text, "");
    EXPECT_EQ(t.LastError(), -30);
    EXPECT_THROW(t.ReadField(1, 5, text), ECSVError);  // no such column
}

TEST_F(CSVTableTest, LookupWithAnEmptyTextAsksNothing) {
    TCSVTable& t = table("030=Berlin\n", '=', 2);
    std::string text = "old";
    // Not 0, so that the 0 expected below must come from Lookup.
    std::int32_t row = 7;
    t.ReadField(5, 1, text);  // leaves End of File as the last code
    EXPECT_FALSE(t.Lookup("", text, row));
    EXPECT_EQ(t.LastError(), -30);
    EXPECT_EQ(text, "");
    EXPECT_EQ(row, 0);
    // A real search that finds nothing resets the code to 0, whereas the empty text above left the
    // old -30 in place.
    EXPECT_FALSE(t.Lookup("040", text, row));
    EXPECT_EQ(t.LastError(), 0);
}

// The number lookup's area search: longest leading part first, exact matches on column 1.
std::string areaOf(TCSVTable& t, const std::string& number) {
    std::string name;
    std::int32_t row = 0;
    // Tries at most 8 digits and at least 3; a shorter number skips the loop and gives an empty
    // result. "033512345" is tried as 03351234, 0335123, 033512 and then 03351, which matches. The
    // caller must have set the table to an exact search on column 1 that returns column 2.
    for (std::size_t length = std::min<std::size_t>(8, number.size()); length >= 3; --length) {
        if (t.Lookup(number.substr(0, length), name, row)) {
            return number.substr(0, length) + "=" + name;
        }
    }
    return "";
}

TEST_F(CSVTableTest, AreaLookupPrefersTheLongerPrefix) {
    TCSVTable& t = table("030=Berlin\n0335=Frankfurt (Oder)\n03351=Beispielort\n", '=', 2);
    // The two "specified" options put SearchColumns and SelectColumns into effect: search the
    // code, return the name. The exact search keeps "0335" from matching the row 03351.
    t.QueryOptions = {qoSelectSpecified, qoSearchSpecified, qoSearchCaseSensitive};
    t.SearchOptions = soSearchExact;
    t.SearchColumns = "1";
    t.SelectColumns = "2";
    EXPECT_EQ(areaOf(t, "033512345"), "03351=Beispielort");
    EXPECT_EQ(areaOf(t, "03359999"), "0335=Frankfurt (Oder)");
    EXPECT_EQ(areaOf(t, "0301234567"), "030=Berlin");
    EXPECT_EQ(areaOf(t, "0899"), "");
    std::string name;
    std::int32_t row = 0;
    ASSERT_TRUE(t.Lookup("03351", name, row));
    EXPECT_EQ(row, 3);
}

TEST_F(CSVTableTest, ShippedAreaCodeListAnswersLookups) {
    TCSVTable t;
    t.CSVFile = KORVANE_TEST_DATA "/../data/vorwahlen.txt";
    t.Separator = '=';
    t.ColumnCount = 2;
    t.QueryOptions = {qoSelectSpecified, qoSearchSpecified, qoSearchCaseSensitive};
    t.SearchOptions = soSearchExact;
    t.SearchColumns = "1";
    t.SelectColumns = "2";
    ASSERT_TRUE(t.Open(false));
    EXPECT_EQ(areaOf(t, "0301234567"), "030=Berlin");
    // \xFC is the single byte for ü in Windows-1252, so names are expected in that form and not as
    // UTF-8.
    EXPECT_EQ(areaOf(t, "089123456"), "089=M\xFCnchen");
    EXPECT_EQ(areaOf(t, "03301123456"), "03301=Oranienburg");
}

TEST_F(CSVTableTest, AssignToCopiesRowsJoinedBySeparator) {
    TCSVTable& source = table("a;b;c\nd;e;f\n", ';', 3);
    TCSVTable& copy = table("old;row;here\n", ';', 3);
    source.AssignTo(copy);
    // The old row is gone: AssignTo replaces the target's rows instead of adding to them.
    EXPECT_EQ(readAll(copy), (std::vector<std::string>{"#1 a;b;c", "#2 d;e;f"}));
    copy.Commit();
    EXPECT_EQ(testing::TempFolder::read(copy.CSVFile), "a;b;c\nd;e;f\n");
    TComponentEx other;
    // A target that is no table is refused.
    EXPECT_THROW(source.AssignTo(other), std::invalid_argument);
}

TEST_F(CSVTableTest, NumberedRowsNameTheirFileRow) {
    std::string text;
    // Twelve rows, so that the number after # also has two digits.
    for (int i = 1; i <= 12; ++i) {
        text += "r" + std::to_string(i) + ";x\n";
    }
    TCSVTable& t = table(text, ';', 2);
    const std::vector<std::string> rows = readAll(t);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[11], "#12 r12;x");
}

TEST_F(CSVTableTest, RowAndFieldListModes) {
    TCSVTable& t = table("a;1\nb;2\nab;3\n", ';', 2);
    struct Case {
        TCSVSelectMode mode;
        std::vector<std::string> want;
    };
    const Case cases[] = {{smRowList, {"1", "3"}}, {smFieldList, {"a", "1", "ab", "3"}}};
    for (const Case& c : cases) {
        t.ResultList().clear();
        t.SetSelectMode(c.mode);
        // Flags 8 | 2 search from the beginning in column 1 only: "a" and "ab" match, "b" does
        // not. The result counts rows, so it is 2 in both modes, though the field list receives
        // four entries.
        EXPECT_EQ(t.Select("a", &t, &TCSVTable::FieldCallback, 8 | 2, 0, "", "1"), 2);
        EXPECT_EQ(t.ResultList(), c.want) << int(c.mode);
    }
    EXPECT_EQ(t.Select("a", nullptr, &TCSVTable::FieldCallback, 8, 0, "", ""), 2);  // no user
}

TEST_F(CSVTableTest, WritesRefuseFieldsHoldingTheSeparatorOrALineBreak) {
    TCSVTable& t = table("030=Berlin\n", '=', 2);
    int changes = 0;
    t.OnDataChanged = [&](TComponent* sender) {
        EXPECT_EQ(sender, &t);
        ++changes;
    };
    // Written as they are, these lines would split into an extra field or an extra row when read
    // back.
    for (const std::string line : {"040=Ham=burg", "040=Ham\nburg", "040=Ham\rburg"}) {
        try {
            t.Insert(line);
            ADD_FAILURE() << "accepted " << line;
        } catch (const ECSVError& e) {
            EXPECT_EQ(e.ErrorCode(), -40);
            EXPECT_STREQ(e.what(), "Error in dbfile.dll: #-40=Invalid Param)");
        }
        // Row 1 exists, so it is the text that makes Update raise.
        EXPECT_THROW(t.Update(1, line), ECSVError);
    }
    EXPECT_EQ(changes, 0);
    // Insert returns the new row's number, while Update returns 0 for success. With the Delete
    // that makes three change events; the refused writes above caused none.
    EXPECT_EQ(t.Insert("040=Hamburg"), 2);
    EXPECT_EQ(t.Update(1, "030=Berlin-Mitte"), 0);
    EXPECT_TRUE(t.Delete(2));
    EXPECT_EQ(changes, 3);
    EXPECT_THROW(t.Delete(5), ECSVError);
    EXPECT_TRUE(t.Commit());
    EXPECT_EQ(testing::TempFolder::read(t.CSVFile), "030=Berlin-Mitte\n");
    EXPECT_TRUE(t.Clear());
    EXPECT_TRUE(t.Rollback());
    EXPECT_EQ(t.GetTableInfo(0), 1);
}

class EvenLengthTable : public TCSVTable {
  public:
    using TCSVTable::TCSVTable;
    // 0 means a match. The searched text is ignored, so a match can come from nowhere but this
    // override.
    std::int32_t CompareRows(const char*, const char* field, std::int32_t) override {
        return std::string(field).size() % 2 == 0 ? 0 : 1;
    }
};

TEST_F(CSVTableTest, ManualCompareAsksCompareRows) {
    const std::string path = folder_.write("c.txt", "a\nbb\nccc\ndddd\n");
    std::string text;
    std::int32_t row = 0;
    TCSVTable base;
    base.CSVFile = path;
    base.CompareMode = compareManual;
    base.Open(false);
    EXPECT_FALSE(base.Lookup("x", text, row));  // the base matches nothing

    EvenLengthTable even;
    even.CSVFile = path;
    even.CompareMode = compareManual;
    even.Open(false);
    // "bb" and "dddd" both have an even length; Lookup answers with the first, row 2.
    EXPECT_TRUE(even.Lookup("x", text, row));
    EXPECT_EQ(text, "bb");
    EXPECT_EQ(row, 2);
}

class RecordingListView : public TCSVListView {
  public:
    int columns = 2;
    std::vector<std::vector<std::string>> items;  // caption, then sub-items
    int ColumnCount() const override { return columns; }
    int ItemCount() const override { return static_cast<int>(items.size()); }
    void AddItem() override { items.push_back({""}); }
    int SubItemCount(int item) const override {
        // Slot 0 holds the caption, so it is not counted, and sub-item n sits at index n. Items
        // count from 1 and need the - 1. at() throws if the table addresses an item or sub-item it
        // has not added.
        return static_cast<int>(items.at(static_cast<std::size_t>(item - 1)).size()) - 1;
    }
    void AddSubItem(int item) override {
        items.at(static_cast<std::size_t>(item - 1)).emplace_back();
    }
    void SetCaption(int item, const std::string& text) override {
        items.at(static_cast<std::size_t>(item - 1)).at(0) = text;
    }
    void SetSubItem(int item, int subItem, const std::string& text) override {
        items.at(static_cast<std::size_t>(item - 1)).at(static_cast<std::size_t>(subItem)) = text;
    }
};

TEST_F(CSVTableTest, ListViewModeFillsTheColumnsItHas) {
    TCSVTable& t = table("a;1;x\nb;2;y\n", ';', 3);
    RecordingListView view;
    std::vector<std::string> events;
    // The fixture's table outlives view and events, so no select may run on it after this test
    // body.
    t.CSVListView = &view;
    t.OnQueryData = [&](TComponent*, std::int32_t cols, std::int32_t row, std::int32_t col,
                        std::int32_t resultRow, std::int32_t resultCol, const std::string& text) {
        events.push_back(std::to_string(cols) + ":" + std::to_string(row) + "/" +
                         std::to_string(col) + "[" + std::to_string(resultRow) + "," +
                         std::to_string(resultCol) + "]" + text);
    };
    t.SetSelectMode(smListView);
    EXPECT_EQ(t.Select("", &t, &TCSVTable::FieldCallback, 12, 0, "", ""), 2);
    EXPECT_EQ(events.size(), 6u);
    // The fifth of 2 x 3 events: 3 columns, file row 2, column 2, result row 2, result column 2,
    // text "2". The event also comes for the third field, which the view can't show.
    EXPECT_EQ(events[4], "3:2/2[2,2]2");
    // Two columns in the view: the third field has no place.
    EXPECT_EQ(view.items, (std::vector<std::vector<std::string>>{{"a", "1"}, {"b", "2"}}));
}

}  // namespace
}  // namespace korvane
