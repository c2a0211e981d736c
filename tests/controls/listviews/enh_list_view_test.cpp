// TCustomEnhListView and TCustomExtListView: sorting by each kind of column and direction,
// header clicks, update brackets, settings in the store, type-ahead, the column lock,
// extended styles, column order, check boxes and virtual mode.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "controls/listviews/ext_list_view.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "controls/listviews/jdb_list_view.h"
#include "foundation/ez_registry.h"
#include "foundation/trace.h"
#include "platform/registry/registry.h"
#include "tests/support/header_click.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

// Drives the enhanced and extended list views through their calls, header clicks and keys, and
// reads the outcome from the model, the selection, the events or the settings store. ListFixture
// gives many of the tests the same four rows, and SettingsTest adds a store in a temporary folder.
// The typed suites run one test body over several view classes. The separators are given to a view
// before it sorts, because the sample texts are written the German way: "1.234,5 KB" has to count
// as 1234.5 and "01.02.2024" as a date.
const TSortSeparators kGerman{'.', ':', '.', ','};

// The caption is column 0, and SubItems[0] is column 1, so a sub-item's index is one less than its
// column.
TListItem item(const QString& caption, const QStringList& subItems) {
    TListItem i;
    i.Caption = caption;
    i.SubItems = subItems;
    return i;
}

// Name, size and date columns with four rows.
class ListFixture : public ::testing::Test {
  protected:
    ListFixture() {
        view.SetSortSeparators(kGerman);
        view.AddColumn("Name", 100);
        view.AddColumn("Size", 60, Qt::AlignRight);
        view.AddColumn("Date", 120);
        // The rows are added out of order for each of the three columns, so that a sort that does
        // nothing fails every case.
        view.AddItem(item("Dora", {"12 KB", "01.02.2024 10:00"}));
        view.AddItem(item("Anton", {"9 KB", "31.01.2024 23:00"}));
        view.AddItem(item("Berta", {"100 KB", "01.02.2024 09:00"}));
        view.AddItem(item("Cäsar", {"1.234,5 KB", "15.12.2023 12:00"}));
    }
    // Reads the texts in the current row order, so the result shows how the rows were sorted or
    // moved.
    QStringList column(int c) {
        QStringList texts;
        for (int row = 0; row < view.ItemCount(); ++row) {
            texts << view.Model().Item(row).Text(c);
        }
        return texts;
    }
    TdfsExtListView view;
};

TEST_F(ListFixture, SortsEachColumnKindInBothDirections) {
    struct Case {
        int column;
        bool ascending;
        QStringList names;
    };
    // Sizes are compared as numbers: 9, 12, 100, 1234.5, where plain text would put "9 KB" last.
    // Dates are compared by time: 15.12.2023 comes before 31.01.2024, and on 01.02.2024 the row of
    // 09:00 comes before that of 10:00.
    const Case cases[] = {
        {0, true, {"Anton", "Berta", "Cäsar", "Dora"}},
        {0, false, {"Dora", "Cäsar", "Berta", "Anton"}},
        {1, true, {"Anton", "Dora", "Berta", "Cäsar"}},
        {1, false, {"Cäsar", "Berta", "Dora", "Anton"}},
        {2, true, {"Cäsar", "Anton", "Berta", "Dora"}},
        {2, false, {"Dora", "Berta", "Anton", "Cäsar"}},
    };
    for (const Case& c : cases) {
        view.SortColumn(c.column, c.ascending);
        EXPECT_EQ(column(0), c.names) << "column " << c.column << " ascending " << c.ascending;
        // A sort asked for by code sets the last clicked column too, just as a header click would.
        EXPECT_EQ(view.LastColumnClicked(), c.column);
    }
}

TEST_F(ListFixture, ToggleModeReversesOnTheSameColumnAndRestartsOnAnother) {
    view.SetAutoColumnSort(acsSortToggle);
    std::vector<std::pair<int, bool>> sorts;
    // Locale order of the captions: the letter case is the same for all of them.
    view.OnSortBegin = [&](TCustomEnhListView&, int c, bool asc) { sorts.emplace_back(c, asc); };
    // Compares with the newest entry of sorts, so the begin event has to come first and name the
    // same column and direction.
    view.OnSortFinished = [&](TCustomEnhListView&, int c, bool asc) {
        EXPECT_EQ(sorts.back(), std::make_pair(c, asc));
    };
    // The third click leaves column 0 ascending. Column 1 is then ascending as well, which shows a
    // fresh start: a mere reversal would have made it descending.
    for (const int column : {0, 0, 0, 1}) {
        testing::clickHeaderSection(*view.header(), column);
    }
    EXPECT_EQ(sorts,
              (std::vector<std::pair<int, bool>>{{0, true}, {0, false}, {0, true}, {1, true}}));
}

// A user's click on a header sorts the rows, and a second click on the same header reverses
// them, in the enhanced view as in the extended one.
template <class View>
class HeaderClickTest : public ::testing::Test {};
using EnhancedAndExtended = ::testing::Types<TCustomEnhListView, TdfsExtListView>;
// Each test of the suite is built once for each class in the list, with TypeParam as the view.
TYPED_TEST_SUITE(HeaderClickTest, EnhancedAndExtended);

TYPED_TEST(HeaderClickTest, ClicksSortTheRowsInBothDirections) {
    TypeParam view;
    view.SetSortSeparators(kGerman);
    view.AddColumn("Name", 100);
    view.AddColumn("Size", 60, Qt::AlignRight);
    view.AddItem(item("Dora", {"12 KB"}));
    view.AddItem(item("Anton", {"9 KB"}));
    view.AddItem(item("Berta", {"100 KB"}));
    view.SetAutoColumnSort(acsSortToggle);
    // The two columns take 100 + 60 = 160 pixels, so both header sections lie within the width of
    // 300.
    view.resize(300, 200);
    struct Click {
        int column;
        const char* names;
    };
    const Click clicks[] = {
        {0, "Anton,Berta,Dora"},
        {0, "Dora,Berta,Anton"},
        {1, "Anton,Dora,Berta"},
        {1, "Berta,Dora,Anton"},
    };
    int step = 0;
    for (const Click& click : clicks) {
        testing::clickHeaderSection(*view.header(), click.column);
        QStringList names;
        for (int row = 0; row < view.ItemCount(); ++row) {
            // Sub-item -1 stands for the caption, which is column 0 of the model.
            names << view.GetSubItemText(row, -1);
        }
        EXPECT_EQ(names.join(',').toStdString(), click.names)
            << "click " << step << " on column " << click.column;
        ++step;
    }
}

TEST_F(ListFixture, AHandlerChoosesHowToCompare) {
    // The handler changes the kind of comparison and leaves the last argument, the result,
    // untouched, so the view still does the comparing itself.
    view.OnSortItems = [](TCustomEnhListView&, const TListItem&, const TListItem&, int, TSortAs& as,
                          int&) { as = saString; };
    view.SortColumn(1, true);
    // As text "100 KB" < "12 KB" < "1.234,5 KB"? Locale order of the texts, not numbers.
    EXPECT_EQ(column(1).first(), "1.234,5 KB");
}

TEST_F(ListFixture, AResortInsideAnUpdateBracketWaitsForTheOutermostEnd) {
    view.SetAutoColumnSort(acsSort);
    // Gives the list an order to return to, so that the row added later has a place to be sorted
    // into.
    view.SortColumn(0, true);
    view.BeginUpdate();
    view.BeginUpdate();
    // With automatic sorting on, a new row calls for a resort. Inside the bracket the row is
    // appended and the resort is noted as pending.
    view.AddItem(item("Aaron", {"1 KB", ""}));
    EXPECT_TRUE(view.ResortPending());
    EXPECT_EQ(column(0).last(), "Aaron");
    // Closes the inner bracket; one is still open, so the row stays last.
    view.EndUpdate();
    EXPECT_EQ(column(0).last(), "Aaron");
    view.EndUpdate();
    EXPECT_FALSE(view.ResortPending());
    EXPECT_EQ(column(0).first(), "Aaron");
}

TEST_F(ListFixture, MoveItemKeepsSelectionWithTheItem) {
    view.SelectOnly(0);
    // The target is the place the item has afterwards: Dora goes from 0 to 2, while Anton and
    // Berta each move up by one.
    view.MoveItem(0, 2);
    EXPECT_EQ(column(0), (QStringList{"Anton", "Berta", "Dora", "Cäsar"}));
    // The selection went along with Dora from row 0 to row 2 instead of staying on the row number.
    EXPECT_TRUE(view.IsItemSelected(2));
    view.MoveItem(3, 0);
    EXPECT_EQ(column(0).first(), "Cäsar");
    view.MoveItem(0, 9);  // out of range: nothing
    EXPECT_EQ(column(0).first(), "Cäsar");
}

TEST_F(ListFixture, TypeAheadSearchesTheSortedColumnAndStartsAfreshAfterAPause) {
    // The pause between keys is measured on this clock, so the test moves time on by itself and
    // does not have to wait.
    ManualClock clock(5000);
    view.SetClock(clock);
    view.SetColumnSearch(true);
    view.SortColumn(0, true);  // anton, Berta, Cäsar, Dora
    QTest::keyClick(&view, Qt::Key_D, Qt::NoModifier);
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{3});
    clock.advance(200);
    QTest::keyClick(&view, Qt::Key_X, Qt::NoModifier);  // "dx" matches nothing
    // A key that makes the text match nothing is dropped again, and the selection stays on Dora in
    // row 3.
    EXPECT_EQ(view.SearchText(), "d");
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{3});
    // This pause ends the search. Without the fresh start the next text would be "dAN", which
    // matches no row.
    clock.advance(1500);
    // Typed letters match whatever their case: "AN" finds Anton and "d" found Dora.
    QTest::keyClicks(&view, "AN");
    EXPECT_EQ(view.SearchText(), "AN");
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{0});
    // Looks anywhere in the text, so "sar" finds Cäsar. Unlike type-ahead it respects the case,
    // and "SAR" fails below.
    EXPECT_TRUE(view.SelectBySubstring("sar", 0));
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{2});
    EXPECT_FALSE(view.SelectBySubstring("SAR", 0));
}

TEST_F(ListFixture, NoColumnResizeAndPerColumnLocksFixTheSections) {
    EXPECT_EQ(view.header()->sectionResizeMode(0), QHeaderView::Interactive);
    // The format is changed in place through the returned reference; ColumnFormatChanged then
    // names the column whose header section has to follow.
    view.ColumnFormat(1).AllowResize = false;
    view.ColumnFormatChanged(1);
    EXPECT_EQ(view.header()->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_EQ(view.header()->sectionResizeMode(0), QHeaderView::Interactive);
    // The lock for the whole view fixes the columns whose own AllowResize is still on, too.
    view.SetNoColumnResize(true);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(view.header()->sectionResizeMode(c), QHeaderView::Fixed);
    }
}

class SettingsTest : public ListFixture {
  protected:
    SettingsTest() {
        // SaveSettings() hands out the view's own settings object, so these assignments configure
        // the view directly.
        view.SaveSettings().RegistryKey = "Software\\Test\\List";
        view.SaveSettings().Store = store;
    }
    std::string stored(const char* path) {
        TEZRegistry reg(nullptr, store);
        reg.SetKey("Software\\Test\\List");
        return reg.ReadValueDef(path, Variant(std::string("<none>"))).AsString();
    }
    // Puts a text into the store by hand, so that a test can offer values the view would not write
    // itself.
    void storeText(const char* path, const char* text) {
        TEZRegistry reg(nullptr, store);
        reg.SetKey("Software\\Test\\List");
        reg.WriteValue(path, Variant(text));
    }
    // Must stand before store: members are initialised in the order of their declaration, and
    // store takes its path from folder.
    testing::TempFolder folder;
    std::shared_ptr<platform::Registry> store =
        std::make_shared<platform::Registry>(platform::RegistryFiles::inFolder(folder.path()));
};

TEST_F(SettingsTest, WidthsOrderAndSortRoundTrip) {
    view.SetColumnWidth(0, 140);
    view.SetColumnWidth(2, 90);
    // An ASSERT, because the stored order and sizes below make sense only once this order is
    // taken.
    ASSERT_TRUE(view.SetColumnOrder({2, 0, 1}));
    view.SetCurrentSortAscending(false);
    view.SortColumn(1, false);
    view.StoreSettings();
    EXPECT_EQ(stored("Columns\\Order"), "2,0,1");
    // Sizes are written in display order. The widths by column are 140, 60 and 90, so the order 2,
    // 0, 1 gives 90, 140, 60.
    EXPECT_EQ(stored("Columns\\Sizes"), "90,140,60");
    EXPECT_EQ(stored("Sort\\Ascending"), "0");
    EXPECT_EQ(stored("Sort\\SortCol"), "1");
    EXPECT_EQ(stored("ViewStyle\\ViewStyle"), "3");

    // A second view with the first widths and its columns in the plain order, so whatever differs
    // afterwards came from the store.
    TdfsExtListView other;
    other.AddColumn("Name", 100);
    other.AddColumn("Size", 60);
    other.AddColumn("Date", 120);
    // Takes over the key and the store as well, so both views work on the same stored values.
    other.SaveSettings() = view.SaveSettings();
    other.SetAutoColumnSort(acsSort);
    other.LoadSettings();
    std::vector<int> order;
    other.GetColumnOrder(order);
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1}));
    // Widths are asked for by column number, not by place: column 2 is shown first and still
    // answers 90.
    EXPECT_EQ(other.ColumnWidth(0), 140);
    EXPECT_EQ(other.ColumnWidth(1), 60);
    EXPECT_EQ(other.ColumnWidth(2), 90);
    EXPECT_EQ(other.LastColumnClicked(), 1);
    EXPECT_FALSE(other.CurrentSortAscending());
}

TEST_F(SettingsTest, DamagedValuesChangeOnlyWhatTheyCan) {
    // Only the first size can be used. "x" leaves column 1 at 60, and the missing third size
    // leaves column 2 at 120.
    storeText("Columns\\Sizes", "150,x");
    storeText("Columns\\Order", "0,0,1");  // no permutation: ignored
    storeText("Sort\\SortCol", "7");
    view.LoadSettings();
    EXPECT_EQ(view.ColumnWidth(0), 150);
    EXPECT_EQ(view.ColumnWidth(1), 60);
    EXPECT_EQ(view.ColumnWidth(2), 120);
    std::vector<int> order;
    view.GetColumnOrder(order);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // The stored column 7 is beyond the end and becomes 2, the last of the three columns.
    EXPECT_EQ(view.LastColumnClicked(), 2);
}

// Every list view with AutoSave keeps its columns when it goes; when the settings cannot be
// written the failure is traced and the program goes on.
template <class View>
class SaveOnDestroyTest : public ::testing::Test {
  protected:
    // Prepares a view that saves on its own. Column 1 is changed from 60 to 77, so the stored
    // sizes show the current width and not the one given at creation.
    void build(View& view, std::shared_ptr<platform::Registry> into) {
        view.AddColumn("Name", 100);
        view.AddColumn("Size", 60);
        view.SetColumnWidth(1, 77);
        view.SaveSettings().AutoSave = true;
        view.SaveSettings().RegistryKey = "Software\\Test\\Saved";
        view.SaveSettings().Store = std::move(into);
    }
    testing::TempFolder folder;
};
using EveryListView =
    ::testing::Types<TCustomEnhListView, TdfsExtListView, TJDBListView, TJDbDFSListView>;
// The test bodies below run for each of these four classes, since each has to save when it is
// destroyed.
TYPED_TEST_SUITE(SaveOnDestroyTest, EveryListView);

TYPED_TEST(SaveOnDestroyTest, TheColumnsAreStoredWhenTheViewGoes) {
    auto store = std::make_shared<platform::Registry>(
        platform::RegistryFiles::inFolder(this->folder.path()));
    {
        // The inner block ends the view's life before the store is read. Nothing calls
        // StoreSettings here; the destructor has to bring the columns into the store.
        TypeParam view;
        this->build(view, store);
    }
    TEZRegistry reg(nullptr, store);
    reg.SetKey("Software\\Test\\Saved");
    EXPECT_EQ(reg.ReadValueDef("Columns\\Sizes", Variant(std::string("<none>"))).AsString(),
              "100,77");
}

TYPED_TEST(SaveOnDestroyTest, AStoreThatCannotBeWrittenIsTracedNotThrown) {
    // A folder below a plain file: no settings file can be made there.
    const std::filesystem::path blocker = this->folder.path() / "not-a-folder";
    std::ofstream(blocker) << "x";
    auto store = std::make_shared<platform::Registry>(
        platform::RegistryFiles::inFolder(blocker / "settings"));
    testing::ScopedEnvironment environment;
    // XDG_DATA_HOME names the user's data folder. Pointing it into the temporary folder keeps
    // whatever is looked up through it away from the user's own files.
    environment.set("XDG_DATA_HOME", (this->folder.path() / "data").string());
    StartDebug();
    std::vector<std::string> traced;
    // Collects the traced lines for the checks below. The hook holds a reference to the local
    // traced, so it has to be cleared before the test returns.
    SetDebugHook([&](const std::string& line) { traced.push_back(line); });
    {
        // The failure happens when this view is destroyed at the end of the block. An exception
        // leaving a destructor would normally end the program, so it has to be caught and traced
        // inside.
        TypeParam view;
        this->build(view, store);
    }
    ClearDebugHook();
    StopDebug();
    // One failure gives one line; an ASSERT, because traced[0] is read next.
    ASSERT_EQ(traced.size(), 1u);
    // A result of 0 from rfind with start 0 means that the line begins with this text. What
    // follows depends on the failure and is left open.
    EXPECT_EQ(traced[0].rfind("EXCEPTION TRACED: list view settings: ", 0), 0u) << traced[0];
}

TEST(ColumnOrder, StoredOrdersAreReadOrIgnored) {
    EXPECT_EQ(ParseColumnOrder("2,0,1", 3), (std::vector<int>{2, 0, 1}));
    // A part that is no number counts as 0. Here that fills the gap, and 2, 0, 1 is a valid order.
    EXPECT_EQ(ParseColumnOrder("2,x,1", 3), (std::vector<int>{2, 0, 1}));
    // An empty text gives the columns in their plain order, while an order that cannot be used
    // gives an empty result.
    EXPECT_EQ(ParseColumnOrder("", 3), (std::vector<int>{0, 1, 2}));
    // These three are refused: two entries for three columns, an index 3 outside 0 to 2, and a 1
    // that stands twice.
    EXPECT_TRUE(ParseColumnOrder("0,1", 3).empty());
    EXPECT_TRUE(ParseColumnOrder("0,1,3", 3).empty());
    EXPECT_TRUE(ParseColumnOrder("1,1,0", 3).empty());
}

TEST(ExtendedStyles, UnderliningBringsOneClickActivation) {
    TdfsExtListView view;
    EXPECT_EQ(view.ExtendedStyles(), static_cast<TLVExtendedStyles>(lvxInfoTip));
    // Setting replaces the whole set: lvxInfoTip, which a new view has, is gone afterwards.
    view.SetExtendedStyles(lvxUnderlineHot);
    EXPECT_EQ(view.ExtendedStyles(),
              static_cast<TLVExtendedStyles>(lvxUnderlineHot | lvxOneClickActivate));
    view.SetExtendedStyles(lvxUnderlineCold | lvxTwoClickActivate);
    EXPECT_EQ(view.ExtendedStyles(),
              static_cast<TLVExtendedStyles>(lvxUnderlineCold | lvxTwoClickActivate |
                                             lvxOneClickActivate));
    // With hot underlining, two-click activation given by the caller keeps one-click out; with
    // cold underlining above, both end up set.
    view.SetExtendedStyles(lvxUnderlineHot | lvxTwoClickActivate);
    EXPECT_FALSE(view.HasExtendedStyle(lvxOneClickActivate));
}

TEST_F(ListFixture, CheckBoxesReportEveryChangeOnce) {
    view.SetExtendedStyles(lvxCheckboxes);
    std::vector<std::pair<int, bool>> events;
    view.OnItemChecked = [&](TCustomExtListView&, int i, bool on) { events.emplace_back(i, on); };
    // Going through the model with the check state role is the way a click on the box takes, in
    // contrast to SetCheckState below.
    const QModelIndex first = view.Model().index(1, 0);
    ASSERT_TRUE(view.Model().flags(first) & Qt::ItemIsUserCheckable);
    view.Model().setData(first, Qt::Checked, Qt::CheckStateRole);
    // The box is already checked, so this reports nothing: four changes asked for, three events.
    view.Model().setData(first, Qt::Checked, Qt::CheckStateRole);
    view.SetCheckState(2, true);
    view.SetCheckState(1, false);
    EXPECT_TRUE(view.GetCheckState(2));
    EXPECT_FALSE(view.GetCheckState(1));
    EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {1, false}}));
}

TEST(VirtualMode, CellsComeFromTheHandlerOnlyAsAsked) {
    TdfsExtListView view;
    view.AddColumn("A", 50);
    view.AddColumn("B", 50);
    view.SetVirtualMode(true);
    view.SetExtendedStyles(lvxCheckboxes | lvxInfoTip);
    // Sets the row count without adding items; the texts and states come from the handler when a
    // cell is asked for.
    view.SetItemCountEx(100000);
    int asked = 0;
    view.OnVMGetItemInfo = [&](TCustomExtListView&, int i, int sub, TLVCellInfo& info) {
        ++asked;
        // Mask says which parts of the cell are wanted, and the handler fills in just those.
        if (info.Mask & lvifText) {
            info.Text = QString("%1/%2").arg(i).arg(sub);
        }
        if (info.Mask & lvifState) {
            info.State = i % 2 == 0 ? kStateChecked : kStateUnchecked;
        }
    };
    view.OnInfoTip = [](TCustomExtListView&, int, int, const QString& current, QString& more) {
        // The handler gets the cell's text as current, here "5/0", and returns the tip in more.
        more = current + " tip";
    };
    EXPECT_EQ(view.ItemCount(), 100000);
    EXPECT_EQ(view.Model().data(view.Model().index(77777, 1), Qt::DisplayRole), "77777/1");
    EXPECT_EQ(view.Model().data(view.Model().index(5, 0), Qt::ToolTipRole), "5/0 tip");
    EXPECT_TRUE(view.GetCheckState(4));
    EXPECT_FALSE(view.GetCheckState(5));
    // One call for each of the four questions above: the text, the text for the tip, and two check
    // states. Checking first how many rows there are costs no call.
    EXPECT_EQ(asked, 4);
    std::vector<std::pair<int, bool>> events;
    view.OnItemChecked = [&](TCustomExtListView&, int i, bool on) { events.emplace_back(i, on); };
    // Row 5 is odd, so the handler answers unchecked and setting it to checked is a real change.
    view.Model().setData(view.Model().index(5, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{5, true}}));
}

}  // namespace
}  // namespace korvane
