// What the list views paint and how they talk to forms: owner drawing of items, cells and
// header cells, row selection against caption-only selection, grid lines, sort arrows, a
// header image right of its caption, hot tracking, and the popup entries of the data-bound
// views.

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "controls/image_list.h"
#include "controls/listviews/ext_list_view.h"
#include "controls/listviews/jdb_dfs_list_view.h"
#include "controls/listviews/jdb_list_view.h"
#include "foundation/ez_registry.h"
#include "foundation/list_view_columns.h"
#include "platform/registry/registry.h"
#include "tests/support/header_click.h"
#include "tests/support/temp_folder.h"

namespace korvane {
namespace {

// The image has the widget's own size, so a pixel is addressed in the widget's coordinates.
// Positions inside a child such as the viewport or the header must be mapped to the view first.
QImage render(QWidget& w) {
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    w.render(&image);
    return image;
}

QPixmap magentaSquare() {
    QPixmap square(8, 8);
    square.fill(Qt::magenta);
    return square;
}

// A small view with two columns and three rows, shown so that it paints.
class PaintFixture : public ::testing::Test {
  protected:
    // SubItems starts at the second column, so a row reads "a" in column 0 and "a2" in column 1.
    // Sub-item numbers in these tests are therefore one less than model column numbers.
    PaintFixture() {
        view.resize(300, 200);
        view.AddColumn("Eins", 100);
        view.AddColumn("Zwei", 100);
        for (const char* text : {"a", "b", "c"}) {
            TListItem item;
            item.Caption = text;
            item.SubItems = QStringList{QString(text) + "2"};
            view.AddItem(item);
        }
        view.show();
    }
    // visualRect answers in viewport coordinates. The shift by the viewport's place in the view,
    // which lies below the header, turns them into coordinates of the rendered image.
    QRect cell(int row, int column) {
        return view.visualRect(view.Model().index(row, column))
            .translated(view.viewport()->mapTo(&view, QPoint(0, 0)));
    }
    TdfsExtListView view;
};

// Clearing defaultDrawing must keep the view from painting over what a handler drew. Row 1 is
// refused as a whole item, row 2 only in one cell, and row 0 is left to the view.
TEST_F(PaintFixture, OwnerDrawnItemsAndCellsPaintWhatTheHandlersDraw) {
    view.SetStyle(lvOwnerDrawFixed);
    std::vector<int> items;
    std::vector<int> afterItems;
    view.OnDrawItem = [&](TCustomEnhListView&, QPainter& p, int index, const QRect& rect,
                          const TOwnerDrawState&, bool& defaultDrawing, bool&) {
        items.push_back(index);
        if (index == 1) {
            p.fillRect(rect, Qt::red);
            defaultDrawing = false;
        } else {
            defaultDrawing = true;
        }
    };
    view.OnDrawSubItem = [](TCustomEnhListView&, QPainter& p, int index, int subItem,
                            const QRect& rect, const TOwnerDrawState&, bool& defaultDrawing) {
        if (index == 2 && subItem == 0) {
            p.fillRect(rect, Qt::blue);
            defaultDrawing = false;
        } else {
            defaultDrawing = true;
        }
    };
    view.OnAfterDefaultDrawItem = [&](TCustomEnhListView&, QPainter&, int index, const QRect&,
                                      const TOwnerDrawState&) { afterItems.push_back(index); };
    const QImage image = render(view);
    EXPECT_EQ(image.pixelColor(cell(1, 0).center()), QColor(Qt::red));
    // Red in column 1 as well shows that the item handler's rectangle spans the row, and that the
    // sub-item handler's request for default drawing does not bring the cell back.
    EXPECT_EQ(image.pixelColor(cell(1, 1).center()), QColor(Qt::red));
    // Sub-item 0 is model column 1, so the blue must appear there and not under the caption.
    EXPECT_EQ(image.pixelColor(cell(2, 1).center()), QColor(Qt::blue));
    EXPECT_NE(image.pixelColor(cell(2, 0).center()), QColor(Qt::blue));
    // One render asks for each row once, not once per cell. The after-draw handler runs for row 1
    // too, although its default drawing was refused.
    EXPECT_EQ(items, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(afterItems, (std::vector<int>{0, 1, 2}));
}

TEST_F(PaintFixture, HeaderCellsMayBeOwnerDrawn) {
    view.OnDrawHeader = [](TCustomEnhListView&, QPainter& p, int index, QRect& rect, bool,
                           bool& defaultDrawing) {
        if (index == 1) {
            p.fillRect(rect, Qt::green);
            defaultDrawing = false;
        }
    };
    const QImage image = render(view);
    // 50 is half of the 100-pixel column, so the probe hits the middle of the second header
    // section.
    const QPoint second(view.header()->sectionViewportPosition(1) + 50,
                        view.header()->height() / 2);
    const QPoint inView = view.header()->viewport()->mapTo(&view, second);
    EXPECT_EQ(image.pixelColor(inView), QColor(Qt::green));
}

TEST_F(PaintFixture, OnlyRowSelectionPaintsTheSelectionPastTheCaption) {
    view.SelectOnly(0);
    view.setFocus();
    // Row 1 is not selected, and its short text ends well before the cell's centre, so this pixel
    // gives the plain background to compare with.
    const QColor base = render(view).pixelColor(cell(1, 1).center());
    QImage image = render(view);
    // The probe lies 60 pixels in and 3 down, clear of the one- or two-letter texts, so it reads
    // the selection's fill and not a glyph.
    const QColor caption = image.pixelColor(cell(0, 0).topLeft() + QPoint(60, 3));
    const QColor subItem = image.pixelColor(cell(0, 1).topLeft() + QPoint(60, 3));
    EXPECT_NE(caption, base);
    EXPECT_EQ(subItem, base);
    view.SetExtendedStyles(lvxFullRowSelect | lvxGridLines);
    image = render(view);
    EXPECT_EQ(image.pixelColor(cell(0, 1).topLeft() + QPoint(60, 3)), caption);
    // bottomLeft is still inside the cell, so the grid line is expected on the cell's own last
    // pixel row. Row 1 is used because the selection does not colour it.
    EXPECT_EQ(image.pixel(cell(1, 0).bottomLeft() + QPoint(50, 0)),
              view.palette().color(QPalette::Mid).rgb());
}

TEST_F(PaintFixture, SortArrowsFollowTheSortedColumnAndDirection) {
    view.SetAutoColumnSort(acsSortToggle);
    view.SetShowSortArrows(true);
    testing::clickHeaderSection(*view.header(), 1);
    EXPECT_TRUE(view.header()->isSortIndicatorShown());
    EXPECT_EQ(view.header()->sortIndicatorSection(), 1);
    EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    testing::clickHeaderSection(*view.header(), 1);
    EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // The arrow must turn at once, without another click: the column was last sorted descending,
    // and the reversed arrow now reports ascending.
    view.SetReverseSortArrows(true);
    EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    view.SetShowSortArrows(false);
    EXPECT_FALSE(view.header()->isSortIndicatorShown());
}

TEST_F(PaintFixture, AHeaderImageStandsRightOfItsCaption) {
    TImageList images;
    images.Add(magentaSquare());
    view.SetSmallImages(&images);
    view.ColumnFormat(0).ImageIndex = 0;
    // The view is told of the changed format before it paints. The alignment change further down
    // goes without this call, because there only the model is asked, and it answers from the
    // current format.
    view.ColumnFormatChanged(0);
    const QImage image = render(view);
    const QPoint origin = view.header()->viewport()->mapTo(&view, QPoint(0, 0));
    // Scans the first section at half height for the image's left edge. If no magenta is found,
    // leftmost stays -1 and the comparison with the caption's width fails.
    int leftmost = -1;
    for (int x = 0; x < 100 && leftmost < 0; ++x) {
        if (image.pixel(origin + QPoint(x, view.header()->height() / 2)) ==
            QColor(Qt::magenta).rgb()) {
            leftmost = x;
        }
    }
    const int captionEnd = QFontMetrics(view.header()->font()).horizontalAdvance("Eins");
    EXPECT_GT(leftmost, captionEnd);
    // With the image right of the caption, the model reports no decoration, as Qt would otherwise
    // place one itself. Only the left alignment hands the image over through this role.
    EXPECT_TRUE(view.Model().headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());
    view.ColumnFormat(0).ImageAlignment = ciaLeftOfText;
    EXPECT_FALSE(view.Model().headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());
}

TEST_F(PaintFixture, SubItemImagesShowOnlyWithTheirStyle) {
    TImageList images;
    images.Add(magentaSquare());
    view.SetSmallImages(&images);
    view.SetSubItemImage(1, 0, 0);
    view.SetSubItemImage(1, 5, 0);  // no such column: nothing
    EXPECT_EQ(view.GetSubItemImage(1, 0), 0);
    EXPECT_EQ(view.GetSubItemImage(2, 0), -1);
    const QModelIndex cell = view.Model().index(1, 1);
    // The image index is stored whatever the style, but the model gives out the picture only once
    // lvxSubItemImages is set.
    EXPECT_TRUE(view.Model().data(cell, Qt::DecorationRole).isNull());
    view.SetExtendedStyles(lvxSubItemImages);
    EXPECT_FALSE(view.Model().data(cell, Qt::DecorationRole).isNull());
}

// The pointer resting on an item for the hover time selects it, when the handler allows.
TEST_F(PaintFixture, HotTrackingSelectsWhatTheHandlerAllowsOnceThePointerRests) {
    ManualClock clock(1000);
    view.SetClock(clock);
    view.SetExtendedStyles(lvxTrackSelect);
    view.SetHoverTime(500);
    std::vector<int> hovered;
    view.OnHotTrack = [&](TCustomExtListView&, int& item, int, QPoint, bool& allow) {
        hovered.push_back(item);
        allow = item != 2;
    };
    // The first move puts the pointer on the item, and the second, one pixel on, makes the view
    // compare the advanced clock with the start of the rest. Time is simulated, so nothing here
    // waits.
    const auto rest = [&](int row, int column, Millis ms) {
        const QPoint at = view.visualRect(view.Model().index(row, column)).center();
        QTest::mouseMove(view.viewport(), at);
        clock.advance(ms);
        QTest::mouseMove(view.viewport(), at + QPoint(1, 0));
    };
    rest(1, 0, 200);
    EXPECT_TRUE(view.SelectedItems().empty()) << "not before the hover time";
    // 200 + 300 ms reaches the hover time of 500 exactly, which already counts. Had the change of
    // cell restarted the rest, only 300 ms would have passed.
    rest(1, 1, 300);  // the same item, another cell: the rest goes on
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{1});
    rest(2, 1, 600);
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{1}) << "the handler refused item 2";
    // One millisecond short, so the handler is not even asked: item 0 is missing from the hovered
    // list below.
    rest(0, 0, 499);
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{1});
    EXPECT_EQ(hovered, (std::vector<int>{1, 2}));
    view.SetHoverTime(-1);  // the system's default
    rest(0, 0, TCustomExtListView::kDefaultHoverTime);
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{0});
}

TEST_F(PaintFixture, ColumnWidthsGoThroughTheSettingsHelpersAndAutoSave) {
    testing::TempFolder folder;
    auto store =
        std::make_shared<platform::Registry>(platform::RegistryFiles::inFolder(folder.path()));
    TEZRegistry reg(nullptr, store);
    reg.SetKey("Software\\Test");
    view.SetColumnWidth(1, 77);
    SaveListViewColumns(reg, "Liste", view);
    EXPECT_EQ(reg.ReadValue("Liste\\Col1").AsInteger(), 77);
    {
        // The inner block matters: with AutoSave on, the widths are written when this view is
        // destroyed, so the key can be read only after the block. Sharing the store lets reg see
        // them.
        TdfsExtListView other;
        other.AddColumn("Eins", 10);
        other.AddColumn("Zwei", 10);
        LoadListViewColumns(reg, "Liste", other);
        EXPECT_EQ(other.ColumnWidth(1), 77);
        other.SaveSettings().AutoSave = true;
        other.SaveSettings().RegistryKey = "Software\\Test\\Auto";
        other.SaveSettings().Store = store;
    }
    reg.SetKey("Software\\Test\\Auto");
    // Both widths come from the first view, 100 and 77, and replaced the 10 each column started
    // with.
    EXPECT_EQ(reg.ReadValue("Columns\\Sizes").AsString(), "100,77");
}

// --- Popup entries of the data-bound views.

TEST(PopupEntries, FollowTheSelectionTheLockAndTheShowFlags) {
    TJDbDFSListView view;
    view.AddColumn("Name", 100);
    QMenu menu;
    QAction* add = menu.addAction("Neu");
    QAction* edit = menu.addAction("Bearbeiten");
    QAction* del = menu.addAction("Löschen");
    view.Popup().Items[0] = add;
    view.Popup().Items[1] = edit;
    view.Popup().Items[2] = del;
    // A cleared Show flag hides its entry, while the selection and the lock only enable or disable
    // one.
    view.Popup().Show[2] = false;
    view.HookPopupMenu(&menu);
    view.Popup().Update();
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(del->isVisible());
    // Virtual mode supplies three items without a data source, so that there is something to
    // select.
    view.SetVirtualMode(true);
    view.SetItemCountEx(3);
    view.SelectItem(1);
    view.Popup().Update();
    EXPECT_TRUE(edit->isEnabled());
    view.SetLocked(true);
    view.Popup().Update();
    // The lock outweighs the selection: item 1 is still selected, yet both entries are disabled.
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(edit->isEnabled());

    TJDBListView items;
    QMenu itemMenu;
    QAction* itemEdit = itemMenu.addAction("Bearbeiten");
    // Only the edit slot is filled here, so Update has to cope with slots that have no action.
    items.Popup().Items[1] = itemEdit;
    items.HookPopupMenu(&itemMenu);
    items.Popup().Update();
    EXPECT_FALSE(itemEdit->isEnabled());
}

}  // namespace
}  // namespace korvane
