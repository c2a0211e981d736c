// The views bound to the record store: TJDBListView, TJDbDFSListView and TJDBComboBox over a
// small phone book. Add, edit and delete through a test editor, notices of another writer,
// header sorts with caption marks, the text and form filters, type-ahead location, the
// selection kept by record id, transient records and the lock.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <random>
#include <string>

#include "controls/listviews/jdb_combo_box.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "controls/listviews/jdb_list_view.h"
#include "controls/qt_text.h"
#include "foundation/records/jdatabase.h"
#include "foundation/records/phone_book_records.h"
#include "tests/support/header_click.h"

namespace korvane {
namespace {

constexpr const char* kBook = "ViewTestPhoneBook";

TJTelefonbuchData& entry(TJRecord& record) {
    return static_cast<TJTelefonbuchData&>(record);
}

// An editor that does what a test tells it instead of showing itself: it renames the record
// it serves (or, with a blank name, cancels), and may let another writer act while it is
// "open".
class TestEditor : public TJDbFrmEditRecord {
  public:
    struct Script {
        std::string newName;
        std::function<void()> whileOpen;
        std::vector<std::int32_t> served;
        std::vector<bool> newRecords;
    };
    TestEditor(QWidget* owner, Script& script) : TJDbFrmEditRecord(owner), script_(script) {}
    int exec() override {
        script_.served.push_back(RecordId);
        script_.newRecords.push_back(NewRecord);
        EXPECT_EQ(Table->CurrentRecord().Id(), RecordId);
        if (NewRecord && TemplateRecord != nullptr) {
            Record()->Assign(*TemplateRecord);
        }
        if (script_.whileOpen) {
            script_.whileOpen();
        }
        if (script_.newName.empty()) {
            return Rejected;
        }
        entry(*Record()).SetName(script_.newName);
        return Accepted;
    }

  private:
    Script& script_;
};

class BookFixture : public ::testing::Test {
  protected:
    BookFixture() {
        book.SetTableName(kBook);
        for (const char* name : {"Dora", "Anton", "Cäsar", "Berta"}) {
            add(name);
        }
        JDatabase().RegisterTable(&book);
    }
    ~BookFixture() override { JDatabase().UnregisterTable(&book); }

    std::int32_t add(const char* name) {
        TJRecord* record = book.Append();
        entry(*record).SetName(fromQString(QString::fromUtf8(name)));
        entry(*record).SetNumber("0301234" + std::to_string(record->Id()));
        book.PostRecord(record);
        return record->Id();
    }
    TJRecord* byName(const char* name) {
        for (std::size_t i = 0; i < book.RecordCount(); ++i) {
            if (toQString(book.GetRecord(i).Name()) == QString::fromUtf8(name) &&
                !book.GetRecord(i).HasFlag(kRecordDeleted)) {
                return &book.GetRecord(i);
            }
        }
        return nullptr;
    }
    TEditFormClass editorClass() {
        return [this](QWidget* owner) { return std::make_unique<TestEditor>(owner, script); };
    }
    static void acceptDigits(QWidget&, TJSortOrder&, std::string& columns, bool& doSort) {
        doSort = columns.size() == 1 && columns[0] >= '0' && columns[0] <= '1';
    }

    TJTelefonbuchTable book;
    TestEditor::Script script;
};

// --- TJDBListView.

class ItemViewTest : public BookFixture {
  protected:
    ItemViewTest() {
        view.AddColumn("Name", 100);
        view.AddColumn("Nummer", 100);
        view.OnShowEntry = [](TJDBListView&, TListItem& item, TJRecord& record) {
            item.Caption = toQString(entry(record).Name());
            item.SubItems = QStringList{toQString(entry(record).Number())};
        };
        view.OnDBColumnClick = acceptDigits;
        view.EditFormClass = editorClass();
        view.SetJTableName(kBook);
        view.Reload();
    }
    QStringList names() {
        QStringList texts;
        for (int row = 0; row < view.ItemCount(); ++row) {
            texts << view.Model().Item(row).Caption;
        }
        return texts;
    }
    TJDBListView view;
};

TEST_F(ItemViewTest, HeaderClicksSortAscendingThenDescendingWithCaptionMarks) {
    EXPECT_EQ(names(), (QStringList{"Dora", "Anton", "Cäsar", "Berta"}));
    testing::clickHeaderSection(*view.header(), 0);
    EXPECT_EQ(names(), (QStringList{"Anton", "Berta", "Cäsar", "Dora"}));
    EXPECT_EQ(view.ColumnCaption(0), "Name+");
    testing::clickHeaderSection(*view.header(), 0);
    EXPECT_EQ(names(), (QStringList{"Dora", "Cäsar", "Berta", "Anton"}));
    EXPECT_EQ(view.ColumnCaption(0), "Name-");
    testing::clickHeaderSection(*view.header(), 0);
    EXPECT_EQ(names(), (QStringList{"Anton", "Berta", "Cäsar", "Dora"}));
    EXPECT_EQ(view.ColumnCaption(0), "Name+");
    testing::clickHeaderSection(*view.header(), 1);
    EXPECT_EQ(view.ColumnCaption(0), "Name");
    EXPECT_EQ(view.ColumnCaption(1), "Nummer+");
    EXPECT_EQ(names(), (QStringList{"Dora", "Anton", "Cäsar", "Berta"}));
    view.OnDBColumnClick = nullptr;
    EXPECT_FALSE(view.SortByHeader("0", kSortUnset));
}

TEST_F(ItemViewTest, AddEditAndCancelActOnTheEditorsOwnRecord) {
    view.SortByColumns("0", kSortAscending);
    script.newName = "Emil";
    view.AddRecord();
    EXPECT_EQ(names().last(), "Emil");
    EXPECT_EQ(script.newRecords, std::vector<bool>{true});
    EXPECT_EQ(view.SelectedRecordIds(), std::vector<std::int32_t>{byName("Emil")->Id()});

    // Another writer moves the table's current record while the editor is open: the post
    // still goes to the record being edited.
    script.newName = "Anna";
    script.whileOpen = [this] { book.Locate(*byName("Dora")); };
    view.SelectOnly(0);  // Anton
    const std::int32_t antonId = byName("Anton")->Id();
    view.EditSelected();
    EXPECT_EQ(entry(*book.FindById(antonId)).Name(), "Anna");
    EXPECT_NE(byName("Dora"), nullptr);
    EXPECT_EQ(names().first(), "Anna");

    script.newName.clear();
    script.whileOpen = nullptr;
    const std::size_t before = book.RecordCount();
    view.AddRecord();
    EXPECT_EQ(book.RecordCount(), before);
    EXPECT_EQ(view.ItemCount(), 5);
}

TEST_F(ItemViewTest, WithoutAnEditorAddDiscardsAndEditDoesNothing) {
    view.EditFormClass = nullptr;
    const std::size_t before = book.RecordCount();
    view.AddRecord();
    EXPECT_EQ(book.RecordCount(), before);
    view.SelectOnly(0);
    view.EditSelected();
    EXPECT_EQ(names(), (QStringList{"Dora", "Anton", "Cäsar", "Berta"}));
}

TEST_F(ItemViewTest, DeletingTheSelectionRemovesEverySelectedRecordInOneReload) {
    view.SelectOnly(0);
    view.SetItemSelected(1, true);
    view.SetItemSelected(3, true);
    int tableNotices = 0;
    TJDbTableBinding counter([](TJTable&, TJRecord&) {}, [&](TJTable&) { ++tableNotices; });
    counter.SetJTableName(kBook);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(names(), QStringList{"Cäsar"});
    EXPECT_EQ(tableNotices, 1);
    EXPECT_EQ(book.RecordCount(), 1u);
}

TEST_F(ItemViewTest, AnotherWritersChangesShowAndTheSelectionFollowsItsRecord) {
    view.SortByColumns("0", kSortAscending);
    view.SelectOnly(1);  // Berta
    const std::int32_t berta = byName("Berta")->Id();
    // A new entry sorts before Berta; a reload keeps Berta selected, not row 1.
    {
        TJUpdateBracket bracket(book);
        add("Aaron");
    }
    EXPECT_EQ(names(), (QStringList{"Aaron", "Anton", "Berta", "Cäsar", "Dora"}));
    EXPECT_EQ(view.SelectedRecordIds(), std::vector<std::int32_t>{berta});
    entry(*byName("Dora")).SetName("Zora");
    book.PostRecord(byName("Zora"));
    EXPECT_EQ(names().last(), "Zora");
    book.DeleteRecord(byName("Anton"));
    EXPECT_EQ(names(), (QStringList{"Aaron", "Berta", "Cäsar", "Zora"}));
}

TEST(ItemViewWithoutTable, StaysEmptyAndStillAsksTheClickHandler) {
    TJDBListView view;
    view.AddColumn("Name", 100);
    view.SetJTableName("NoSuchTable");
    bool asked = false;
    view.OnDBColumnClick = [&](QWidget&, TJSortOrder&, std::string&, bool&) { asked = true; };
    view.Reload();
    view.AddRecord();
    view.DeleteSelected();
    testing::clickHeaderSection(*view.header(), 0);
    EXPECT_EQ(view.ItemCount(), 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(view.ShowRecordItem(1), -1);
}

// --- TJDbDFSListView.

class VirtualViewTest : public BookFixture {
  protected:
    VirtualViewTest() {
        view.AddColumn("Name", 100);
        view.AddColumn("Nummer", 100);
        view.OnVMJDbGetItemText = [](TJDbDFSListView&, int, int subItem, TJRecord& record,
                                     QString& text) {
            text = toQString(subItem == 0 ? entry(record).Name() : entry(record).Number());
        };
        view.OnDBColumnClick = acceptDigits;
        view.EditFormClass = editorClass();
        view.SetJTableName(kBook);
        view.Reload();
    }
    QStringList names() {
        QStringList texts;
        for (int row = 0; row < view.ItemCount(); ++row) {
            texts << view.Model().data(view.Model().index(row, 0), Qt::DisplayRole).toString();
        }
        return texts;
    }
    TJDbDFSListView view;
};

TEST_F(VirtualViewTest, ShowsTheRecordsByIdUntilSortedByAHeader) {
    EXPECT_EQ(names(), (QStringList{"Dora", "Anton", "Cäsar", "Berta"}));
    const int width = view.ColumnWidth(0);
    testing::clickHeaderSection(*view.header(), 0);
    EXPECT_EQ(names(), (QStringList{"Anton", "Berta", "Cäsar", "Dora"}));
    EXPECT_EQ(view.ColumnCaption(0), "Name+");
    EXPECT_EQ(view.ColumnWidth(0), width);
    testing::clickHeaderSection(*view.header(), 0);
    EXPECT_EQ(names(), (QStringList{"Dora", "Cäsar", "Berta", "Anton"}));
    EXPECT_EQ(view.ColumnCaption(0), "Name-");
    testing::clickHeaderSection(*view.header(), 1);
    EXPECT_EQ(view.ColumnCaption(0), "Name");
    EXPECT_EQ(view.ColumnCaption(1), "Nummer+");
}

TEST_F(VirtualViewTest, TextAndFormFiltersNarrowAndClearingRestores) {
    view.SortByColumns("0", kSortAscending);
    view.SetFilterText("A");
    EXPECT_EQ(names().size(), 4);  // not applied before the next reload
    view.Reload();
    EXPECT_EQ(names(), (QStringList{"Anton", "Berta", "Cäsar", "Dora"}));
    view.SetFilterText("ton");
    view.Reload();
    EXPECT_EQ(names(), QStringList{"Anton"});
    view.SetFilterText("");
    view.OnJDbUserFilterResultSet = [](TJDbDFSListView&, const TJRecordClass& cls,
                                       std::vector<TJRecord*>& list) {
        EXPECT_EQ(cls.name, TJTelefonbuchData::kClassName);
        for (TJRecord*& r : list) {
            if (entry(*r).Name() == "Berta") {
                r = nullptr;
            }
        }
    };
    view.Reload();
    EXPECT_EQ(names(), (QStringList{"Anton", "Cäsar", "Dora"}));
    view.OnJDbUserFilterResultSet = [](TJDbDFSListView&, const TJRecordClass&,
                                       std::vector<TJRecord*>& list) { list.clear(); };
    view.Reload();
    EXPECT_EQ(view.ItemCount(), 0);
}

// Typing on narrows the last result; what it shows must be what a view that filters all the
// records afresh shows, whether the text grows, shrinks, is replaced, or the book changes
// between two keys (entries renamed into and out of the result, deleted, added).
TEST_F(VirtualViewTest, TypingOnShowsWhatAFreshFilterShows) {
    std::mt19937 random(31);
    const char* const kSyllables[] = {"me", "Me", "y", "Y", "er", "\xC4", "\xE4", "r", "a"};
    const auto randomName = [&] {
        std::string name;
        for (int n = 1 + random() % 4; n > 0; --n) {
            name += kSyllables[random() % 9];
        }
        return name;
    };
    for (int i = 0; i < 150; ++i) {
        add(randomName().c_str());
    }
    const std::string letters = "meyrMa\xE4";
    std::string typed;
    for (int step = 0; step < 200; ++step) {
        const int action = static_cast<int>(random() % 10);
        if (action < 5 || typed.empty()) {
            typed += letters[random() % letters.size()];
        } else if (action < 8) {
            typed.pop_back();
        } else if (action == 8) {
            typed = letters.substr(random() % letters.size(), 1);
        } else {
            TJRecord& changed = book.GetRecord(random() % book.RecordCount());
            if (random() % 4 == 0) {
                book.DeleteRecord(&changed);
            } else {
                entry(changed).SetName(randomName());
                book.PostRecord(&changed);
            }
        }
        view.SortByColumns("0", step % 50 < 25 ? kSortAscending : kSortDescending);
        view.SetFilterText(typed);
        view.Reload();
        TJDbDFSListView fresh;
        fresh.AddColumn("Name", 100);
        fresh.OnVMJDbGetItemText = view.OnVMJDbGetItemText;
        fresh.SetJTableName(kBook);
        fresh.SortByColumns("0", step % 50 < 25 ? kSortAscending : kSortDescending);
        fresh.SetFilterText(typed);
        fresh.Reload();
        ASSERT_EQ(view.ResultSet(), fresh.ResultSet()) << "step " << step << ", typed " << typed;
    }
}

TEST_F(VirtualViewTest, LocateTextSelectsTheFirstMatchOrLeavesTheSelection) {
    view.SortByColumns("0", kSortAscending);
    EXPECT_TRUE(view.LocateText("c"));
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{2});
    EXPECT_EQ(view.FocusedItem(), 2);
    EXPECT_FALSE(view.LocateText("Xaver"));
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{2});
    EXPECT_EQ(view.FocusedItem(), 2);
}

TEST_F(VirtualViewTest, ChangesRebuildTheSetAndTheSelectionFollowsTheRecords) {
    view.SortByColumns("0", kSortAscending);
    view.SelectItem(1);  // Berta
    view.SelectItem(3);  // Dora
    view.FocusItem(3);
    add("Aaron");
    EXPECT_EQ(names(), (QStringList{"Aaron", "Anton", "Berta", "Cäsar", "Dora"}));
    std::vector<TJRecord*> selected;
    view.GetSelectedRecords(selected);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(entry(*selected[0]).Name(), "Berta");
    EXPECT_EQ(entry(*selected[1]).Name(), "Dora");
    EXPECT_EQ(view.FocusedItem(), 4);
    book.DeleteRecord(byName("Berta"));
    book.Pack();
    EXPECT_EQ(view.SelectedRecordCount(), 1);
    EXPECT_EQ(entry(*view.FirstSelectedRecord()).Name(), "Dora");
}

TEST_F(VirtualViewTest, DeleteAndEditSelectedSkipTransientRecordsAndRespectTheLock) {
    view.SortByColumns("0", kSortAscending);
    byName("Berta")->SetFlags(byName("Berta")->Flags() | kRecordTransient);
    view.SelectAll();
    view.SetLocked(true);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(view.ItemCount(), 4);
    EXPECT_FALSE(view.ActionEnabled(0));
    view.AddRecord();
    EXPECT_EQ(book.RecordCount(), 4u);
    view.SetLocked(false);

    script.newName = "Neu";
    view.SelectItem(0);  // Anton and the rest are still selected
    view.EditSelected();
    EXPECT_EQ(script.served.size(), 3u);  // Berta is transient
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(names(), QStringList{"Berta"});
}

TEST_F(VirtualViewTest, AnEditorCancelledForANewRecordLeavesNoRecord) {
    script.newName.clear();
    view.AddRecord();
    EXPECT_EQ(book.RecordCount(), 4u);
    EXPECT_EQ(view.ItemCount(), 4);
    script.newName = "Vorlage";
    view.AddRecordFrom(byName("Anton"));
    ASSERT_NE(byName("Vorlage"), nullptr);
    EXPECT_EQ(byName("Vorlage")->Id(), script.served.back());
    EXPECT_EQ(view.ItemCount(), 5);
}

// --- TJDBComboBox.

TEST_F(BookFixture, ComboBoxListsTheRecordsAndKeepsTheChosenOne) {
    TJDBComboBox combo;
    combo.OnShowEntry = [](TJDBComboBox& box, int index, TJRecord& record) {
        box.setItemText(index, toQString(entry(record).Name()));
    };
    combo.SetJTableName(kBook);
    combo.Reload();
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(0), "Dora");
    combo.SortByColumns("0", kSortAscending);
    EXPECT_EQ(combo.itemText(0), "Anton");
    combo.setCurrentIndex(1);  // Berta
    add("Aaron");
    EXPECT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.currentText(), "Berta");
    EXPECT_EQ(combo.SelectedRecordId(), byName("Berta")->Id());

    TJDBComboBox blank;
    blank.SetJTableName(kBook);
    blank.Reload();
    EXPECT_EQ(blank.count(), 5);
    EXPECT_EQ(blank.itemText(0), "");
    TJDBComboBox none;
    none.SetJTableName("NoSuchTable");
    none.Reload();
    EXPECT_EQ(none.count(), 0);
}

TEST_F(BookFixture, AnEditableComboBoxKeepsTheTypedTextWhenItsTableChanges) {
    TJDBComboBox combo;
    combo.setEditable(true);
    combo.OnShowEntry = [](TJDBComboBox& box, int index, TJRecord& record) {
        box.setItemText(index, toQString(entry(record).Name()));
    };
    combo.SetJTableName(kBook);
    combo.SortByColumns("0", kSortAscending);
    struct Case {
        const char* name;
        int chosen;  // -1: nothing chosen from the list
        const char* typed;
        int caret;
    };
    const Case cases[] = {
        {"typed, nothing chosen", -1, "0301234", 3},
        {"chosen, then typed over", 1, "Bertram", 7},
        {"chosen and kept", 0, "Anton", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        combo.setCurrentIndex(c.chosen);
        combo.setEditText(c.typed);
        combo.lineEdit()->setCursorPosition(c.caret);
        add((std::string("Zeno ") + c.typed).c_str());
        EXPECT_EQ(combo.currentText(), c.typed);
        EXPECT_EQ(combo.lineEdit()->cursorPosition(), c.caret);
    }
}

}  // namespace
}  // namespace korvane
