// What the extended list view does for a user's mouse and keys beyond sorting: caption
// editing (item and virtual mode), state images and the caption's image asked of the form,
// items found by their states, the selection mark behind a Shift-click, the marquee, and
// the virtual-mode notices (cache hint, incremental search, range state changes), what
// activates an item, the underlined hot or cold items, the tips of cut cells and the flat
// scroll bars.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "controls/image_list.h"
#include "controls/listviews/ext_list_view.h"
#include "platform/base/clock.h"

namespace korvane {
namespace {

// Shows a list view in a window, sends it mouse and key events and checks what comes back as
// selection, events, editors, tips or painted pixels. ShownView fills the view either with four
// stored items or with virtual rows answered by a handler, and its helpers turn rows into viewport
// points to click. The view has to be filled and shown before such points are of use. Images are
// plain squares of one colour, such as those made here, so a test can find them in a picture of
// the view by their colour.
QPixmap square(Qt::GlobalColor colour) {
    QPixmap image(10, 10);
    image.fill(colour);
    return image;
}

// Looks for an exact match in any pixel of the area, borders included. The area must lie within
// the image, as the cells of the shown rows do.
bool holdsColour(const QImage& image, const QRect& area, QColor colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

// A shown view of two columns: four items, or a virtual list of `virtualCount` rows.
class ShownView : public ::testing::Test {
  protected:
    // The rows stay in the order added: Dora 0, Anton 1, Berta 2, Emil 3. Many tests below count
    // on these numbers.
    void items() {
        view.AddColumn("Name", 120);
        view.AddColumn("Nummer", 100);
        for (const char* name : {"Dora", "Anton", "Berta", "Emil"}) {
            TListItem item;
            item.Caption = name;
            item.SubItems = QStringList{"030"};
            view.AddItem(item);
        }
        show();
    }
    // No row is stored: the view asks the handler for each part of a cell it needs. The count is
    // set after the handler, so the first questions already find it in place.
    void virtualRows(int count) {
        view.AddColumn("Name", 120);
        view.AddColumn("Nummer", 100);
        view.SetVirtualMode(true);
        view.OnVMGetItemInfo = [](TCustomExtListView&, int item, int subItem, TLVCellInfo& info) {
            if (info.Mask & lvifText) {
                info.Text = QString("%1/%2").arg(item).arg(subItem);
            }
            if (info.Mask & lvifState) {
                info.State = item % 2 == 0 ? 1 : 0;  // every other row the first state image
            }
        };
        view.SetItemCountEx(count);
        show();
    }
    void show() {
        // Lets Ctrl and Shift extend a selection; the tests with several selected rows depend on
        // it.
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.resize(300, 220);
        view.show();
        // Cell places and grabs are dependable once the window is up. In a helper an ASSERT
        // records the failure and leaves just the helper.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // visualRect counts from the viewport's corner, so events at this point go to the viewport and
    // not to the view.
    QPoint centreOf(int row, int column = 0) {
        return view.visualRect(view.Model().index(row, column)).center();
    }
    void click(int row, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, keys, centreOf(row));
    }
    QStringList captions() {
        QStringList texts;
        for (int row = 0; row < view.ItemCount(); ++row) {
            texts << view.GetSubItemText(row, -1);
        }
        return texts;
    }
    // The open editor (a closed one may wait for its deletion).
    QLineEdit* editor() {
        // An item view opens its editors as children of the viewport, so that is where to search.
        for (QLineEdit* edit : view.viewport()->findChildren<QLineEdit*>()) {
            if (edit->isVisible()) {
                return edit;
            }
        }
        return nullptr;
    }
    // Enter or Escape in the caption's editor; the editor commits and closes from the loop.
    void endEdit(Qt::Key key) {
        // Needs an open editor; the tests check editor() for null before they call this.
        QTest::keyClick(editor(), key);
        QCoreApplication::processEvents();
    }

    TdfsExtListView view;
};

TEST_F(ShownView, CaptionsAreEditedOnlyWhenReadOnlyIsOff) {
    items();
    std::vector<int> cancelled;
    view.OnEditCanceled = [&](TCustomEnhListView&, int item) { cancelled.push_back(item); };
    // The text comes by reference, so what the handler leaves in it is what the list stores: "
    // Aaron " becomes "Aaron".
    view.OnEdited = [](TCustomEnhListView&, int, QString& text) { text = text.trimmed(); };
    view.SetAutoColumnSort(acsSort);
    view.SortColumn(0, true);  // Anton, Berta, Dora, Emil
    click(2);
    QTest::keyClick(view.viewport(), Qt::Key_F2);
    EXPECT_EQ(editor(), nullptr) << "read-only by default";

    // The click above made row 2, Dora, the current item, and F2 now opens its editor.
    view.SetReadOnly(false);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    // With the old text selected, the typed text replaces it instead of being added.
    editor()->selectAll();
    QTest::keyClicks(editor(), "  Aaron ");
    endEdit(Qt::Key_Return);
    // The handler trimmed the text, and the list sorted again.
    EXPECT_EQ(captions(), (QStringList{"Aaron", "Anton", "Berta", "Emil"}));
    EXPECT_TRUE(cancelled.empty());

    view.SelectOnly(3);
    QTest::keyClick(&view, Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), "Zeno");
    endEdit(Qt::Key_Escape);
    EXPECT_EQ(captions().last(), "Emil");
    // Escape reports the row whose edit was given up, and the caption stays Emil.
    EXPECT_EQ(cancelled, std::vector<int>{3});
}

TEST_F(ShownView, AVirtualCaptionEditGoesToTheForm) {
    virtualRows(50);
    view.SetReadOnly(false);
    struct Edit {
        int item;
        bool canceled;
        QString text;
    };
    std::vector<Edit> edits;
    // One handler gets both outcomes, told apart by canceled.
    view.OnVMCaptionEdited = [&](TCustomExtListView&, int item, bool canceled,
                                 const QString& text) {
        edits.push_back({item, canceled, text});
    };
    click(4);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    editor()->selectAll();
    QTest::keyClicks(editor(), "neu");
    endEdit(Qt::Key_Return);
    click(5);
    QTest::keyClick(&view, Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    // Escape right after opening: the form still gets a call, with canceled set.
    endEdit(Qt::Key_Escape);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].item, 4);
    EXPECT_FALSE(edits[0].canceled);
    EXPECT_EQ(edits[0].text, "neu");
    EXPECT_EQ(edits[1].item, 5);
    EXPECT_TRUE(edits[1].canceled);
    // The view stored nothing: the handler for cell texts still answers "4/0" after the edit to
    // "neu".
    EXPECT_EQ(view.GetSubItemText(4, -1), "4/0") << "the form keeps the text";
}

TEST_F(ShownView, StateImagesAndTheCaptionImageShowWhatTheFormGives) {
    items();
    TImageList small;
    small.Add(square(Qt::magenta));
    TImageList states;
    states.Add(square(Qt::green));
    states.Add(square(Qt::blue));
    view.SetSmallImages(&small);
    view.SetStateImages(&states);
    // A stored item's StateIndex counts from 0, so 1 is the second image, the blue one.
    view.Model().Item(1).StateIndex = 1;
    std::vector<QString> asked;
    view.OnGetImageIndex = [&](TCustomEnhListView&, TListItem& item) {
        asked.push_back(item.Caption);
        // An index of -1 means no image, so magenta may appear in Anton's row and not in Dora's.
        item.ImageIndex = item.Caption == "Anton" ? 0 : -1;
    };
    // Painting makes the view ask for images, so asked can be checked only after this grab.
    const QImage image = view.viewport()->grab().toImage();
    const QRect anton = view.visualRect(view.Model().index(1, 0));
    const QRect dora = view.visualRect(view.Model().index(0, 0));
    EXPECT_TRUE(holdsColour(image, anton, Qt::blue)) << "the state image";
    EXPECT_TRUE(holdsColour(image, anton, Qt::magenta)) << "the image the handler chose";
    EXPECT_FALSE(holdsColour(image, dora, Qt::magenta));
    EXPECT_FALSE(holdsColour(image, dora, Qt::blue));
    EXPECT_NE(std::find(asked.begin(), asked.end(), "Anton"), asked.end());
}

TEST_F(ShownView, AVirtualListsStateImageIsTheStateTheFormAnswers) {
    virtualRows(20);
    TImageList states;
    // One image is enough: state 1 of the even rows is the first image and state 0 of the odd rows
    // is none. In a virtual list the state counts from 1, unlike a stored item's StateIndex.
    states.Add(square(Qt::green));
    view.SetStateImages(&states);
    const QImage image = view.viewport()->grab().toImage();
    EXPECT_TRUE(holdsColour(image, view.visualRect(view.Model().index(0, 0)), Qt::green));
    EXPECT_FALSE(holdsColour(image, view.visualRect(view.Model().index(1, 0)), Qt::green));
}

// The left edge of the first pixel of `colour` in a row, -1 where there is none.
int firstColumnOf(const QImage& image, const QRect& row, QColor colour) {
    // Looks along the row's middle line only, which crosses the image if that stands centred in
    // the row.
    for (int x = row.left(); x <= row.right(); ++x) {
        if (image.pixelColor(x, row.center().y()) == colour) {
            return x;
        }
    }
    return -1;
}

TEST_F(ShownView, AnIndentedCaptionStandsWholeSmallImagesFurtherRight) {
    TImageList small;
    small.Add(square(Qt::magenta));
    view.SetSmallImages(&small);
    view.setIconSize(QSize(10, 10));  // the images shown at their own size
    view.AddColumn("Name", 120);
    view.AddColumn("Nummer", 100);
    view.SetVirtualMode(true);
    view.OnVMGetItemInfo = [](TCustomExtListView&, int item, int, TLVCellInfo& info) {
        // The image is given in answer to its own mask bit, the indent to another, so each is set
        // just when it is asked for.
        if (info.Mask & lvifImage) {
            info.Image = 0;
        }
        if (info.Mask & lvifIndent) {
            info.Indent = item;  // rows 0, 1 and 2 by as many images
        }
    };
    view.SetItemCountEx(3);
    show();
    const QImage image = view.viewport()->grab().toImage();
    int edge[3];
    for (int row = 0; row < 3; ++row) {
        // The left edge of the magenta square shows how far the row's content was moved to the
        // right.
        edge[row] = firstColumnOf(image, view.visualRect(view.Model().index(row, 0)), Qt::magenta);
        ASSERT_GE(edge[row], 0) << "row " << row << " shows its image";
    }
    // The indent counts in image widths: one step is 10 pixels, two steps are 20.
    EXPECT_EQ(edge[1] - edge[0], 10);
    EXPECT_EQ(edge[2] - edge[0], 20);
}

TEST_F(ShownView, ItemsAreFoundByTheirStates) {
    items();
    click(1);
    click(3, Qt::ControlModifier);  // selected 1 and 3, focus on 3
    // Row 2 is left cut. Row 0 gets two states and loses one of them, which leaves the drop mark
    // alone.
    view.SetItemStateIndex(2, lvisCut, true);
    view.SetItemStateIndex(0, lvisDropHilited | lvisCut, true);
    view.SetItemStateIndex(0, lvisCut, false);
    struct Case {
        int start;
        std::uint32_t direction, states;
        int want;
    };
    // The search begins next to start, so a start of 3 does not find row 3 itself, and -1 begins
    // before the first row. Several states must all be met: row 2 is cut and rows 1 and 3 are
    // selected, so cut with selected gives -1. States of 0 accept any item. To the left and right
    // a row has no neighbours.
    const Case cases[] = {
        {-1, lvniAll, lvisSelected, 1},
        {1, lvniAll, lvisSelected, 3},
        {3, lvniAll, lvisSelected, -1},
        {-1, lvniAll, lvisFocused, 3},
        {-1, lvniAll, lvisCut, 2},
        {-1, lvniAll, lvisDropHilited, 0},
        {-1, lvniAll, lvisCut | lvisSelected, -1},
        {3, lvniAbove, lvisSelected, 1},
        {1, lvniAbove, lvisSelected, -1},
        {0, lvniBelow, 0, 1},
        {-1, lvniAll, 0, 0},
        {1, lvniToLeft, 0, -1},
        {1, lvniToRight, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.GetNextItemIndex(c.start, c.direction, c.states), c.want)
            << "start " << c.start << " direction " << c.direction << " states " << c.states;
    }
    // Selecting by state adds row 0 to rows 1 and 3, while the focus, held by one row at a time,
    // moves from 3 to 0.
    view.SetItemStateIndex(0, lvisSelected | lvisFocused, true);
    EXPECT_EQ(view.SelectedItems(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(view.FocusedItem(), 0);
    view.SetItemStateIndex(1, lvisSelected, false);
    EXPECT_EQ(view.SelectedItems(), (std::vector<int>{0, 3}));
    // A cut item shows ghosted, a drop target highlighted.
    EXPECT_TRUE(view.Model().data(view.Model().index(2, 0), Qt::ForegroundRole).isValid());
    EXPECT_TRUE(view.Model().data(view.Model().index(0, 1), Qt::BackgroundRole).isValid());
}

TEST_F(ShownView, AShiftClickSelectsFromTheSelectionMark) {
    items();
    click(1);
    // A plain click sets the mark, the fixed end of later Shift-clicks.
    EXPECT_EQ(view.SelectionMark(), 1);
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedItems(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(view.SelectionMark(), 1) << "a Shift-click leaves the mark";
    // The next range starts at the mark set here and not at the row last clicked: 0 to 2. Row 3
    // from the earlier range is dropped.
    view.SetSelectionMark(0);
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedItems(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(view.FocusedItem(), 2);
}

TEST_F(ShownView, AMarqueeSelectsOnlyWhenTheHandlerLetsItBegin) {
    items();
    int asked = 0;
    bool allow = false;
    // canBegin is the handler's answer; false stops the marquee before it selects anything.
    view.OnMarqueeBegin = [&](TCustomExtListView&, bool& canBegin) {
        ++asked;
        canBegin = allow;
    };
    // A point 20 pixels under the last row, in the empty area, where a press starts a marquee and
    // not a click on an item.
    const QPoint below(40, view.visualRect(view.Model().index(3, 0)).bottom() + 20);
    const auto drag = [&] {
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, below);
        // The event is built by hand so that it carries the left button as held down, which makes
        // the move a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(centreOf(1)),
                         view.viewport()->mapToGlobal(QPointF(centreOf(1))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
    };
    // Selects row 0, so that an empty selection after the refused drag shows that the press
    // cleared it.
    click(0);
    drag();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(view.SelectedItems().empty()) << "refused: the click cleared, nothing selected";
    allow = true;
    drag();
    EXPECT_EQ(asked, 2);
    // The drag goes from below row 3 up to row 1 and takes in the rows between.
    EXPECT_EQ(view.SelectedItems(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ShownView, AVirtualListHintsTheRowsItShowsAndLetsTheFormFindItems) {
    std::vector<std::pair<int, int>> hints;
    // Set before the rows are shown, so that the hint of the first painting is caught too.
    view.OnVMCacheHint = [&](TCustomExtListView&, TNMCacheHint& hint) {
        hints.emplace_back(hint.From, hint.To);
    };
    virtualRows(1000);
    view.viewport()->repaint();
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.back().first, 0);
    // The last row of the first hint; after paging down, the hinted range has to end beyond it.
    const int shown = hints.back().second;
    EXPECT_GT(shown, 2);
    click(0);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_PageDown);
    QTest::keyClick(&view, Qt::Key_PageDown);
    view.viewport()->repaint();
    EXPECT_GT(hints.back().first, 0);
    EXPECT_GT(hints.back().second, shown);

    ManualClock clock(10000);
    view.SetClock(clock);
    std::vector<TNMFindItem> finds;
    view.OnVMFindItem = [&](TCustomExtListView&, TNMFindItem& find, int& found) {
        finds.push_back(find);
        // The form does the searching: it returns the row found, or -1 for none, which leaves the
        // selection as it was.
        found = find.Text == "7" ? 700 : find.Text == "77" ? 770 : -1;
    };
    view.scrollToTop();
    // Sets the row from which the next search counts.
    click(5);
    QTest::keyClick(&view, Qt::Key_7);
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{700});
    // A short pause, so the second 7 is added to the first and the form is asked for "77".
    clock.advance(300);
    QTest::keyClick(&view, Qt::Key_7);
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{770});
    clock.advance(1500);
    QTest::keyClick(&view, Qt::Key_X);  // a new search that finds nothing
    EXPECT_EQ(view.SelectedItems(), std::vector<int>{770});
    ASSERT_EQ(finds.size(), 3u);
    // A new search begins after the current row: 5 + 1 = 6, and later 770 + 1 = 771.
    EXPECT_EQ(finds[0].Start, 6);
    EXPECT_EQ(finds[1].Text, "77");
    // A longer search text begins at the current row itself, 700, because that row may match the
    // longer text too.
    EXPECT_EQ(finds[1].Start, 700);
    EXPECT_EQ(finds[2].Text, "x");
    EXPECT_EQ(finds[2].Start, 771);
}

TEST_F(ShownView, AVirtualListReportsTheRangesWhoseSelectionChanged) {
    virtualRows(30);
    std::vector<TNMODStateChange> changes;
    view.OnVMStateChanged = [&](TCustomExtListView&, TNMODStateChange& change) {
        changes.push_back(change);
    };
    click(2);
    click(5, Qt::ShiftModifier);
    click(8);
    // The third click gives two changes: the old range loses its selection, then row 8 gains its
    // own.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(std::make_pair(changes[0].From, changes[0].To), std::make_pair(2, 2));
    EXPECT_EQ(changes[0].NewState, static_cast<std::uint32_t>(lvisSelected));
    // Row 2 was selected already, so the Shift-click to 5 reports just the rows that changed, 3 to
    // 5.
    EXPECT_EQ(std::make_pair(changes[1].From, changes[1].To), std::make_pair(3, 5));
    EXPECT_EQ(std::make_pair(changes[2].From, changes[2].To), std::make_pair(2, 5));
    EXPECT_EQ(changes[2].OldState, static_cast<std::uint32_t>(lvisSelected));
    EXPECT_EQ(changes[2].NewState, 0u);
    EXPECT_EQ(std::make_pair(changes[3].From, changes[3].To), std::make_pair(8, 8));
}

// What activates an item, by the view's click style: a double click by default; one click
// with one-click activation; a click on the item already selected with two-click activation.
// Enter activates in every style.
TEST_F(ShownView, TheClickStyleDecidesWhatActivatesAnItem) {
    items();
    int activated = 0;
    view.OnItemActivate = [&](TCustomExtListView&) { ++activated; };
    // The plain click before the double click is its first half, as when a user does it, and
    // selects the row.
    auto doubleClick = [&](int row) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOf(row));
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centreOf(row));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centreOf(row));
    };
    struct Case {
        TLVExtendedStyles styles;
        int afterFirstClick;   // a click on an item not selected
        int afterSecondClick;  // a click on it again
        int afterDoubleClick;  // a double click on another item
    };
    // The counts run on within a case. With one-click activation both clicks of the double click
    // count: 2 + 2 = 4. With two-click activation the first of them only selects row 2 and the
    // second activates it: 1 + 1 = 2. By default the double click as a whole counts once.
    const Case cases[] = {
        {0, 0, 0, 1},
        {lvxOneClickActivate, 1, 2, 4},
        {lvxTwoClickActivate, 0, 1, 2},
    };
    for (const Case& c : cases) {
        view.SetExtendedStyles(c.styles);
        // Row 1 must not be selected before the first click, or two-click activation would already
        // answer it.
        view.ClearSelectedItems();
        activated = 0;
        click(1);
        EXPECT_EQ(activated, c.afterFirstClick) << c.styles;
        click(1);
        EXPECT_EQ(activated, c.afterSecondClick) << c.styles;
        doubleClick(2);
        EXPECT_EQ(activated, c.afterDoubleClick) << c.styles;
        view.setFocus();
        // Enter is measured against the count so far, because the clicks leave a different one in
        // each style.
        const int before = activated;
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(activated, before + 1) << c.styles << ": Enter";
    }
}

// Hot tracking underlines the item under the pointer (lvxUnderlineHot) or every other item
// (lvxUnderlineCold); the picture of the rows shows it.
TEST_F(ShownView, TheHotOrTheColdItemsAreUnderlined) {
    items();
    auto rowImage = [&](int row) {
        QRect rect = view.visualRect(view.Model().index(row, 0));
        // Widens the first cell to the viewport's right edge, so that the picture takes in the
        // whole row.
        rect.setRight(view.viewport()->width() - 1);
        return view.viewport()->grab(rect).toImage();
    };
    // The pictures without underlines, the pointer followed as with them (a style may
    // draw the row under the pointer in its own way).
    const TLVExtendedStyles plain = lvxTwoClickActivate;
    view.SetExtendedStyles(plain);
    // The pointer goes over row 3 first, so that row 1 is entered anew even if the pointer stood
    // there before. Afterwards row 1 is hot and row 2 cold.
    QTest::mouseMove(view.viewport(), centreOf(3));
    QTest::mouseMove(view.viewport(), centreOf(1));
    const QImage plain1 = rowImage(1);
    const QImage plain2 = rowImage(2);
    struct Case {
        TLVExtendedStyles styles;
        bool hotUnderlined;
        bool coldUnderlined;
    };
    const Case cases[] = {{lvxUnderlineHot, true, false}, {lvxUnderlineCold, false, true}};
    for (const Case& c : cases) {
        view.SetExtendedStyles(c.styles);
        QTest::mouseMove(view.viewport(), centreOf(3));
        QTest::mouseMove(view.viewport(), centreOf(1));
        // The pictures are compared with the plain ones of the same rows under the same pointer,
        // so a difference comes from the style.
        EXPECT_EQ(rowImage(1) != plain1, c.hotUnderlined) << c.styles << ": the hot item";
        EXPECT_EQ(rowImage(2) != plain2, c.coldUnderlined) << c.styles << ": a cold item";
        // With one click activating, the pointer over an item is a hand.
        EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor) << c.styles;
    }
    // Off again, nothing is underlined.
    view.SetExtendedStyles(plain);
    QTest::mouseMove(view.viewport(), centreOf(3));
    QTest::mouseMove(view.viewport(), centreOf(1));
    EXPECT_EQ(rowImage(1), plain1);
    EXPECT_EQ(rowImage(2), plain2);
}

// The tip of a cell: a cell cut at its column's edge shows its whole text (label tip); the
// form's info tip stands alone for a whole cell and after the whole text of a cut one;
// without a handler an item's tip is its caption.
TEST_F(ShownView, ACutCellShowsItsWholeTextAndTheInfoTipFollowsIt) {
    // Narrow enough to cut the long name, while "Al" fits whole.
    view.AddColumn("Name", 60);
    view.AddColumn("Nummer", 100);
    for (const char* name : {"Al", "Maximiliane Mustermann-Lüdenscheid"}) {
        TListItem item;
        item.Caption = QString::fromUtf8(name);
        item.SubItems = QStringList{"030"};
        view.AddItem(item);
    }
    show();
    auto tipOf = [&](int row, int column) {
        // Takes the tip of an earlier cell away first, so that it is not read as this one's.
        QToolTip::hideText();
        const QPoint at = centreOf(row, column);
        // Sending the help event directly asks for the tip at once, without the pointer having to
        // rest on the cell.
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString whole = QString::fromUtf8("Maximiliane Mustermann-Lüdenscheid");
    const auto info = [](TCustomExtListView&, int item, int, const QString&, QString& more) {
        more = QString("info %1").arg(item);
    };
    struct Case {
        TLVExtendedStyles styles;
        bool handler;
        const char* whole;  // the tip of the whole cell "Al"
        QString cut;        // the tip of the cut cell
    };
    // A style without its tip gives an empty text. Where the label tip and the handler's tip meet
    // on a cut cell, the whole text comes first and the info follows on a new line.
    const Case cases[] = {
        {0, false, "", QString()},
        {lvxLabelTip, false, "", whole},
        {lvxInfoTip, true, "info 0", "info 1"},
        {lvxInfoTip | lvxLabelTip, true, "info 0", whole + "\ninfo 1"},
        {lvxInfoTip, false, "Al", whole},
        {lvxInfoTip | lvxLabelTip, false, "Al", whole},
    };
    for (const Case& c : cases) {
        view.SetExtendedStyles(c.styles);
        // The two branches need a common type: the handler is wrapped in a std::function, and
        // nullptr becomes an empty one, which means no handler.
        view.OnInfoTip =
            c.handler
                ? std::function<void(TCustomExtListView&, int, int, const QString&, QString&)>(info)
                : nullptr;
        EXPECT_EQ(tipOf(0, 0), c.whole) << c.styles << " " << c.handler;
        EXPECT_EQ(tipOf(1, 0), c.cut) << c.styles << " " << c.handler;
    }
    // The tip is a window of its own and should not stay open into the next test.
    QToolTip::hideText();
}

TEST_F(ShownView, FlatScrollBarsLookFlat) {
    view.AddColumn("Name", 120);
    // Sixty rows do not fit into a view 220 pixels high, so the vertical scroll bar appears.
    for (int i = 0; i < 60; ++i) {
        TListItem item;
        item.Caption = QString("Eintrag %1").arg(i);
        view.AddItem(item);
    }
    show();
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // The look before the style is set; it has to come back exactly when the style is taken off at
    // the end.
    const QImage raised = bar->grab().toImage();
    view.SetExtendedStyles(lvxFlatScrollBar);
    const QImage flat = bar->grab().toImage();
    EXPECT_NE(flat, raised);
    view.SetExtendedStyles(0);
    EXPECT_EQ(bar->grab().toImage(), raised);
}

}  // namespace
}  // namespace korvane
