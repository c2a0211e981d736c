/*
 * Shows items in columns on top of a Qt tree view and adds sorting, owner drawing, type-ahead
 * search, caption editing and stored settings. The view owns the model with the items; its header
 * and cell delegate hand their painting back to the view, where event handlers may replace the
 * default drawing. Column 0 is the caption and sub-items start at column 1, so sub-item -1 means
 * the caption. Resort and header clicks end in SortColumn, and BeginUpdate holds Resort back until
 * the matching EndUpdate. Columns must exist before Loaded restores the settings and sorts.
 */
#include "controls/listviews/enh_list_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "controls/image_list.h"
#include "controls/qt_text.h"
#include "controls/trace_exception.h"
#include "foundation/ez_registry.h"
#include "platform/registry/registry.h"

namespace korvane {
namespace {

// The header: owner drawing through the view's PaintHeaderSection.
class TEnhHeaderView : public QHeaderView {
  public:
    explicit TEnhHeaderView(TCustomEnhListView& view)
        : QHeaderView(Qt::Horizontal, &view), view_(view) {
        setSectionsClickable(true);
        setHighlightSections(false);
    }

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        const bool pressed = false;
        // The callback runs only if the default drawing is wanted, so a handler that draws the
        // section alone also suppresses the image beside the caption.
        view_.PaintHeaderSection(*painter, logicalIndex, rect, pressed, [&] {
            // The base leaves the painter clipped to nothing when it had no clip before.
            painter->save();
            QHeaderView::paintSection(painter, rect, logicalIndex);
            painter->restore();
            view_.PaintHeaderImageRightOfText(*painter, logicalIndex, rect);
        });
    }

  private:
    TCustomEnhListView& view_;
};

// Images stand this far from the left edge of their cell.
constexpr int kImageIndent = 2;

// The cells: owner drawing of sub-items through the view's PaintSubItem.
class TEnhItemDelegate : public QStyledItemDelegate {
  public:
    explicit TEnhItemDelegate(TCustomEnhListView& view) : QStyledItemDelegate(&view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        // The view styles the cell first, so the removal of the selected state below has the last
        // word for sub-items.
        view_.StyleCell(cell, index);
        // Without row selection only the caption shows the selection.
        if (!view_.RowSelect() && index.column() > 0) {
            cell.state &= ~QStyle::State_Selected;
        }
        view_.PaintSubItem(*painter, cell, index, [&] {
            // The copy is narrowed step by step for the default drawing, while cell keeps the full
            // rectangle that the grid lines need.
            QStyleOptionViewItem rest(cell);
            // An indented caption moves right by whole small images as the list shows them,
            // state image and all.
            const int indent = index.column() == 0 && view_.SmallImages() != nullptr
                                   ? index.data(TListViewModel::kIndentRole).toInt()
                                   : 0;
            if (indent > 0) {
                // With an indent of 2 and images 16 wide the content starts 32 pixels further
                // right.
                rest.rect.setLeft(rest.rect.left() + indent * cell.decorationSize.width());
            }
            // A state image stands first in the caption's cell.
            const QVariant state = index.data(TListViewModel::kStateImageRole);
            if (state.isValid() && view_.StateImages() != nullptr) {
                const QPixmap image = view_.StateImages()->Image(state.toInt());
                // The room reserved is the width of the first state image, even when this item's
                // own image is null, so captions with a state stay aligned with each other.
                const int width = view_.StateImages()->Image(0).width();
                if (!image.isNull()) {
                    painter->drawPixmap(rest.rect.left() + kImageIndent,
                                        rest.rect.top() + (rest.rect.height() - image.height()) / 2,
                                        image);
                }
                rest.rect.setLeft(rest.rect.left() + kImageIndent + width);
            }
            QStyledItemDelegate::paint(painter, rest, index);
        });
        // The lines come after the cell's content and outside the callback, so they also appear
        // over cells that a handler painted itself.
        if (view_.GridLines()) {
            painter->save();
            painter->setPen(cell.palette.color(QPalette::Mid));
            painter->drawLine(cell.rect.topRight(), cell.rect.bottomRight());
            painter->drawLine(cell.rect.bottomLeft(), cell.rect.bottomRight());
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.column() == 0 && view_.SmallImages() != nullptr) {
            // An indented caption needs its indent too.
            const int indent = index.data(TListViewModel::kIndentRole).toInt();
            // A negative indent counts as 0, in step with paint, which moves the content only for
            // an indent above 0.
            size.rwidth() += std::max(0, indent) * option.decorationSize.width();
        }
        // The view uses uniform row heights, so this height must be the same whatever row is
        // asked; ItemHeight takes no row for that reason.
        if (view_.Style() == lvOwnerDrawFixed) {
            size.setHeight(view_.ItemHeight());
        }
        return size;
    }

  private:
    TCustomEnhListView& view_;
};

// A missing value and one of another type both come back as an empty string, which the loading
// code treats as nothing usable stored.
QString readText(TEZRegistry& registry, const char* path) {
    const Variant value = registry.ReadValueDef(path, Variant(std::string()));
    return value.Type() == TVarType::String ? toQString(value.AsString()) : QString();
}

}  // namespace

TCustomEnhListView::TCustomEnhListView(QWidget* parent)
    : QTreeView(parent), model_(std::make_unique<TListViewModel>(*this)) {
    // The header has to be replaced before anything below uses header(): the click connection and
    // the section settings would otherwise go to the header that is thrown away.
    setHeader(new TEnhHeaderView(*this));
    setModel(model_.get());
    setItemDelegate(new TEnhItemDelegate(*this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view sorts its items itself: Qt's own sorting stays off (its default). Switching it
    // off by a call would also make the header's sections unclickable, so that no click
    // reached ColumnHeaderClick.
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    SetReadOnly(true);
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int logical) { ColumnHeaderClick(logical); });
}

TCustomEnhListView::~TCustomEnhListView() {
    // Storing reads the column count from the model and the widths from the header, so it has to
    // run while both are still attached.
    StoreSettingsOnDestroy();
    // The model outlives the view's use of it: detach before it goes.
    setModel(nullptr);
}

int TCustomEnhListView::AddColumn(const QString& caption, int width, Qt::Alignment alignment) {
    TListColumn column;
    column.Caption = caption;
    column.Width = width;
    column.Alignment = alignment;
    // The model must know the column before the header has a section to resize, and the resize
    // modes are set last because they are kept per section.
    model_->AddColumn(column);
    const int index = model_->ColumnCount() - 1;
    header()->resizeSection(index, width);
    ApplyColumnResizeModes();
    return index;
}

int TCustomEnhListView::ColumnWidth(int column) const {
    // The width comes from the header, so it includes what the user dragged; an unknown column
    // gives 0.
    return column >= 0 && column < ColumnCount() ? header()->sectionSize(column) : 0;
}

void TCustomEnhListView::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= ColumnCount()) {
        return;
    }
    // With content 40 wide and a caption 60 wide, -1 gives 40 and -2 gives 60. Other negative
    // values act like -1, which does not go below 8, so a column with empty cells stays visible.
    if (width < 0) {
        // -1 fits the content, -2 the content and the caption.
        const int content = sizeHintForColumn(column);
        const int caption = header()->sectionSizeHint(column);
        width = width == -2 ? std::max(content, caption) : std::max(content, 8);
    }
    model_->Column(column).Width = width;
    header()->resizeSection(column, width);
}

void TCustomEnhListView::SetColumnCaption(int column, const QString& caption) {
    model_->Column(column).Caption = caption;
    model_->ColumnChanged(column);
}

// Asks the style how wide a cell with this text would be, without needing an item in the list. The
// indent counts only together with an image, as the caption is indented by whole image widths: an
// indent of 2 with images 16 wide adds 32.
int TCustomEnhListView::CellWidthFor(const QString& text, bool image, int indent) const {
    QStyleOptionViewItem cell;
    cell.initFrom(this);
    cell.text = text;
    cell.features = QStyleOptionViewItem::HasDisplay;
    cell.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    cell.decorationSize = iconSize().isValid() ? iconSize() : QSize(side, side);
    cell.decorationPosition = QStyleOptionViewItem::Left;
    if (image) {
        cell.features |= QStyleOptionViewItem::HasDecoration;
    }
    const int width =
        style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), this).width();
    return width + (image ? indent * cell.decorationSize.width() : 0);
}

QString TCustomEnhListView::GetSubItemText(int item, int subItem) {
    if (item < 0 || item >= ItemCount()) {
        return {};
    }
    // Sub-item 0 is model column 1, and -1 reads the caption in column 0.
    return model_->data(model_->index(item, subItem + 1), Qt::DisplayRole).toString();
}

int TCustomEnhListView::AddItem(TListItem item) {
    // The index returned is the place at insertion; a resort may move the item afterwards. Inside
    // BeginUpdate the resort is only noted, so adding many items costs one sort at the end.
    const int index = model_->AddItem(std::move(item));
    if (autoResort_) {
        Resort();
    }
    return index;
}

std::vector<int> TCustomEnhListView::SelectedItems() const {
    std::vector<int> rows;
    if (selectionModel() == nullptr) {
        return rows;
    }
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    // Ranges are unordered and may cover a row more than once: ranges 3 to 4 and 2 to 3 yield 3,
    // 4, 2, 3, which becomes 2, 3, 4. SelectMatching relies on the first entry being the topmost
    // row.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TCustomEnhListView::SelectedCount() const {
    return static_cast<int>(SelectedItems().size());
}

bool TCustomEnhListView::IsItemSelected(int item) const {
    // Qt counts a row as selected only if all its columns are, which is why the selecting methods
    // here pass the Rows flag.
    return selectionModel() != nullptr && selectionModel()->isRowSelected(item, QModelIndex());
}

void TCustomEnhListView::SetItemSelected(int item, bool selected) {
    if (item < 0 || item >= ItemCount()) {
        return;
    }
    // The selection model knows nothing of the view's single selection mode, so this adds or
    // removes one row and leaves the others as they are. SelectOnly is the call that replaces the
    // selection.
    selectionModel()->select(model_->index(item, 0), (selected ? QItemSelectionModel::Select
                                                               : QItemSelectionModel::Deselect) |
                                                         QItemSelectionModel::Rows);
}

void TCustomEnhListView::SelectOnly(int item) {
    if (item < 0 || item >= ItemCount()) {
        return;
    }
    const QModelIndex index = model_->index(item, 0);
    // This moves the current item along with the selection, so the focus and the next arrow key
    // start from the row found.
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void TCustomEnhListView::ClearSelectedItems() {
    selectionModel()->clearSelection();
}

int TCustomEnhListView::FocusedItem() const {
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TCustomEnhListView::SetFocusedItem(int item) {
    if (item < 0 || item >= ItemCount()) {
        // NoUpdate moves or clears the focus without touching the selection; an item outside the
        // list, such as -1, leaves no item focused.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    selectionModel()->setCurrentIndex(model_->index(item, 0), QItemSelectionModel::NoUpdate);
}

// --- Sorting.

void TCustomEnhListView::SetAutoColumnSort(TAutoColumnSort value) {
    if (autoColumnSort_ == value) {
        return;
    }
    autoColumnSort_ = value;
    UpdateSortIndicator();
    // Switching sorting off keeps the items in their present order.
    if (value != acsNoSort) {
        Resort();
    }
}

void TCustomEnhListView::SetAutoSortStyle(TAutoSortStyle value) {
    if (autoSortStyle_ == value) {
        return;
    }
    autoSortStyle_ = value;
    Resort();
}

// Sets the direction a newly clicked column starts with in ColumnHeaderClick, and makes it the
// current direction at once. The items are not reordered until the next sort.
void TCustomEnhListView::SetAutoSortAscending(bool value) {
    autoSortAscending_ = value;
    SetCurrentSortAscending(value);
}

// Changes the direction and the arrow only; callers that want the items to follow must call Resort
// as well, as LoadSettingsFrom does.
void TCustomEnhListView::SetCurrentSortAscending(bool value) {
    currentSortAscending_ = value;
    UpdateSortIndicator();
}

void TCustomEnhListView::SetLastColumnClicked(int column) {
    lastColumnClicked_ = column;
    UpdateSortIndicator();
}

void TCustomEnhListView::SetShowSortArrows(bool value) {
    showSortArrows_ = value;
    UpdateSortIndicator();
    viewport()->update();
}

void TCustomEnhListView::SetReverseSortArrows(bool value) {
    if (reverseSortArrows_ == value) {
        return;
    }
    reverseSortArrows_ = value;
    UpdateSortIndicator();
}

void TCustomEnhListView::UpdateSortIndicator() {
    const bool shown = showSortArrows_ && autoColumnSort_ != acsNoSort && lastColumnClicked_ >= 0;
    header()->setSortIndicatorShown(shown);
    if (shown) {
        // Ascending points up unless the arrows are reversed: true and false differ and give
        // AscendingOrder, true and true are equal and give DescendingOrder. This only turns the
        // arrow; the sort direction itself stays in currentSortAscending_.
        const bool up = currentSortAscending_ != reverseSortArrows_;
        header()->setSortIndicator(lastColumnClicked_,
                                   up ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    header()->viewport()->update();
}

int TCustomEnhListView::CompareItems(const TListItem& item1, const TListItem& item2,
                                     int sortSubItem) {
    // A handler may either leave saHandled and put its own order in the result, or name a kind of
    // text comparison and have it done here. If it sets neither, the two items count as equal.
    TSortAs sortAs = saHandled;
    int result = 0;
    if (OnSortItems) {
        OnSortItems(*this, item1, item2, sortSubItem, sortAs, result);
    }
    if (sortAs == saHandled) {
        return result;
    }
    if (sortAs == saString || sortAs == saNumeric || sortAs == saDateTime) {
        // The sub-item is turned back into a column: -1 becomes 0, the caption.
        return CompareCellTextsAs(item1.Text(sortSubItem + 1), item2.Text(sortSubItem + 1), sortAs,
                                  separators_);
    }
    return result;
}

void TCustomEnhListView::SortColumn(int column, bool ascending) {
    // Cleared before sorting, so that a later EndUpdate does not repeat a sort that has just been
    // done.
    resortPending_ = false;
    SetLastColumnClicked(column);
    if (OnSortBegin) {
        OnSortBegin(*this, column, ascending);
    }
    // The factor turns the order round: a comparison of -1 gives -1 when ascending, so the first
    // item goes ahead, and 1 when descending, so it does not. Equal items give 0 both ways and
    // neither goes ahead, as a sort predicate requires.
    const int factor = ascending ? 1 : -1;
    const int subItem = column - 1;
    // A virtual list holds no items to reorder, but the begin and finished events still fire, so
    // their handlers can sort the data behind it.
    if (!model_->VirtualMode()) {
        if (OnSortItems) {
            model_->SortItems([&](const TListItem& a, const TListItem& b) {
                return CompareItems(a, b, subItem) * factor < 0;
            });
        } else {
            // Each item's text once, not once per comparison.
            const TAutoSortStyle style = autoSortStyle_;
            model_->SortItems([&](const TListItem& a, const TListItem& b) {
                return CompareCellTexts(a.Text(column), b.Text(column), style, separators_) *
                           factor <
                       0;
            });
        }
    }
    if (OnSortFinished) {
        OnSortFinished(*this, column, ascending);
    }
}

void TCustomEnhListView::Resort() {
    // The mark is set before the checks and cleared only by SortColumn. A request that cannot be
    // met yet, for instance because the clicked column does not exist so far, is therefore tried
    // again by the next EndUpdate that closes the update.
    resortPending_ = true;
    if (autoColumnSort_ != acsNoSort && lastColumnClicked_ >= 0 &&
        lastColumnClicked_ >= ColumnCount() && !OnSortItems) {
        return;
    }
    // A handler for OnSortItems can order items without a sort mode or a clicked column, so its
    // presence lifts both conditions.
    if ((autoColumnSort_ == acsNoSort || lastColumnClicked_ < 0) && !OnSortItems) {
        return;
    }
    if (updateCount_ < 1) {
        SortColumn(lastColumnClicked_, currentSortAscending_);
    }
}

void TCustomEnhListView::BeginUpdate() {
    // Calls nest: each needs its own EndUpdate, and painting and sorting resume when the count is
    // back at 0.
    ++updateCount_;
    setUpdatesEnabled(false);
}

void TCustomEnhListView::EndUpdate() {
    if (updateCount_ > 0) {
        --updateCount_;
    }
    if (updateCount_ == 0) {
        // The sort runs before painting is switched on again, so the unsorted order is not shown
        // in between. The count is already 0 here, otherwise Resort would only set its mark again.
        if (resortPending_) {
            Resort();
        }
        setUpdatesEnabled(true);
    }
}

void TCustomEnhListView::ColumnSortClick(int column, bool ascending) {
    header()->viewport()->update();
    SortColumn(column, ascending);
}

void TCustomEnhListView::ColumnHeaderClick(int column) {
    // With autoSortAscending_ true, the first click on column 2 sorts ascending, the second
    // descending, and a click on column 1 starts ascending again. The comparison needs the
    // previous column, so lastColumnClicked_ must not change before it.
    if (autoColumnSort_ == acsSortToggle) {
        currentSortAscending_ =
            column == lastColumnClicked_ ? !currentSortAscending_ : autoSortAscending_;
    }
    if (OnColumnClick) {
        // The handler already sees the new direction, but still the previously clicked column.
        OnColumnClick(*this, column);
    }
    if (autoColumnSort_ != acsNoSort && column < ColumnCount()) {
        SortColumn(column, currentSortAscending_);
    }
    // SortColumn records the column too; this call covers the clicks that sort nothing.
    SetLastColumnClicked(column);
}

// --- Other operations.

void TCustomEnhListView::ResizeColumns(bool withHeader) {
    BeginUpdate();
    for (int column = 0; column < ColumnCount(); ++column) {
        SetColumnWidth(column, withHeader ? -2 : -1);
    }
    EndUpdate();
}

void TCustomEnhListView::MoveItem(int oldIndex, int newIndex) {
    const int count = ItemCount();
    if (model_->VirtualMode() || oldIndex < 0 || oldIndex >= count || newIndex < 0 ||
        newIndex > count || oldIndex == newIndex) {
        return;
    }
    BeginUpdate();
    const bool selected = IsItemSelected(oldIndex);
    const bool focused = FocusedItem() == oldIndex;
    // The copy goes in first and the old row is removed afterwards, so the selection and focus of
    // the old row are lost and have to be noted beforehand.
    TListItem moved = model_->Item(oldIndex);
    // Moving down, the old row still takes up a place during the insertion. In A B C D E, moving 1
    // to 3 inserts B at 4, giving A B C D B E, and deleting row 1 leaves A C D B E with B at 3.
    const int insertAt = newIndex > oldIndex ? newIndex + 1 : newIndex;
    model_->InsertItem(insertAt, moved);
    // Moving up, the insertion has pushed the old row down by one: moving 3 to 1 means deleting
    // row 4.
    const int oldNow = newIndex < oldIndex ? oldIndex + 1 : oldIndex;
    model_->DeleteItem(oldNow);
    const int at = std::min(newIndex, ItemCount() - 1);
    if (selected) {
        SetItemSelected(at, true);
    }
    if (focused) {
        SetFocusedItem(at);
    }
    EndUpdate();
}

bool TCustomEnhListView::SelectMatching(const QString& text, int column, bool prefix) {
    const int count = ItemCount();
    if (count == 0) {
        return false;
    }
    const std::vector<int> selected = SelectedItems();
    // The search starts below the topmost selected row and wraps round, so repeated calls walk
    // through the matches. With 5 rows and row 3 selected the order is 4, 0, 1, 2, 3; the selected
    // row comes last and is kept if it is the only match.
    const int start = selected.empty() ? 1 : selected.front() + 1;
    for (int step = 0; step < count; ++step) {
        const int row = (start + step) % count;
        const QString cell = GetSubItemText(row, column - 1);
        // The prefix search ignores case, the substring search does not.
        const bool match = prefix ? cell.left(text.size()).compare(text, Qt::CaseInsensitive) == 0
                                  : cell.contains(text, Qt::CaseSensitive);
        if (match) {
            SelectOnly(row);
            return true;
        }
    }
    return false;
}

bool TCustomEnhListView::SelectByPrefix(const QString& text, int column) {
    return SelectMatching(text, column, true);
}

bool TCustomEnhListView::SelectBySubstring(const QString& text, int column) {
    return SelectMatching(text, column, false);
}

void TCustomEnhListView::TypeAhead(const QString& typed) {
    const Millis now = clock_->nowMs();
    // Keys at most 1000 ms apart extend the same search text: b and then e look for "be". After a
    // longer pause the text starts afresh.
    if (!searchStarted_ || now - lastSearchTime_ > 1000) {
        searchText_.clear();
    }
    searchStarted_ = true;
    const QString before = searchText_;
    searchText_ += typed;
    lastSearchTime_ = now;
    // The search runs in the column last clicked, or in the caption if there is none. A key that
    // leads to no match is dropped again after the beep, so the user can go on from the text that
    // last matched.
    if (!SelectByPrefix(searchText_, std::max(0, lastColumnClicked_))) {
        QApplication::beep();
        searchText_ = before;
    }
}

void TCustomEnhListView::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Only single characters from 32 to 127 count as typed text, with Shift or the keypad as the
    // sole modifiers. Combinations with Ctrl or Alt therefore still reach Qt, while the space key
    // becomes part of the search text.
    const bool plainChar = text.size() == 1 && text[0].unicode() >= 32 &&
                           text[0].unicode() <= 127 &&
                           (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    if (columnSearch_ && plainChar) {
        TypeAhead(text);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// --- Item style and column lock.

void TCustomEnhListView::SetStyle(TLVStyle style) {
    if (style_ == style) {
        return;
    }
    style_ = style;
    // Rows take the owner-drawn height from now on.
    doItemsLayout();
}

void TCustomEnhListView::SetRowSelect(bool value) {
    // The selection itself always covers whole rows; this flag only decides whether the delegate
    // shows it beyond the caption.
    rowSelect_ = value;
    setAllColumnsShowFocus(value);
    viewport()->update();
}

void TCustomEnhListView::SetGridLines(bool value) {
    gridLines_ = value;
    viewport()->update();
}

void TCustomEnhListView::SetNoColumnResize(bool value) {
    noColumnResize_ = value;
    ApplyColumnResizeModes();
}

// Asked for each column by ApplyColumnResizeModes; here one switch answers for all of them.
bool TCustomEnhListView::ColumnResizable(int) const {
    return !noColumnResize_;
}

void TCustomEnhListView::ApplyColumnResizeModes() {
    for (int column = 0; column < ColumnCount(); ++column) {
        // Fixed stops the user's dragging only: SetColumnWidth and loaded widths still take
        // effect. The mode is kept by the header, so this must run again whenever the answer of
        // ColumnResizable changes.
        header()->setSectionResizeMode(
            column, ColumnResizable(column) ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
}

void TCustomEnhListView::SetSmallImages(TImageList* images) {
    smallImages_ = images;
    model_->SetImages(images);
    // ItemHeight takes the first small image into account, so owner-drawn rows need a new layout
    // when the images change.
    if (style_ == lvOwnerDrawFixed) {
        doItemsLayout();
    }
}

void TCustomEnhListView::SetStateImages(TImageList* images) {
    stateImages_ = images;
    model_->SetStateImages(images);
    viewport()->update();
}

void TCustomEnhListView::SetReadOnly(bool value) {
    // The triggers alone would not be enough, since they only concern editing started by the user;
    // the model's flag also governs calls to edit.
    model_->SetEditable(!value);
    setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                          : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

void TCustomEnhListView::EditCaption(int item) {
    if (!ReadOnly() && item >= 0 && item < ItemCount()) {
        edit(model_->index(item, 0));
    }
}

bool TCustomEnhListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool editing = QTreeView::edit(index, trigger, event);
    // The row is remembered because closeEditor receives only the editor widget and could not tell
    // which item was being edited.
    if (editing && index.isValid() && model_->Editable()) {
        editedItem_ = index.row();
    }
    return editing;
}

void TCustomEnhListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Taken and reset before the base call, because the base may open the next editor right away,
    // and that edit sets editedItem_ anew.
    const int item = editedItem_;
    editedItem_ = -1;
    QTreeView::closeEditor(editor, hint);
    // This is the hint the delegate gives when the user leaves the editor with Escape.
    if (hint == QAbstractItemDelegate::RevertModelCache && item >= 0) {
        DoEditCanceled(item);
    }
}

bool TCustomEnhListView::CaptionEdited(int item, QString& text) {
    if (item < 0 || item >= ItemCount() || model_->VirtualMode()) {
        return false;
    }
    if (OnEdited) {
        // The handler gets the text by reference and may change it before it is stored.
        OnEdited(*this, item, text);
    }
    // Storing and reporting come before the resort, because afterwards this row number may belong
    // to another item.
    model_->Item(item).Caption = text;
    model_->ItemChanged(item);
    if (autoResort_) {
        Resort();
    }
    return false;  // the caption is set here, before the resort
}

void TCustomEnhListView::DoEditCanceled(int item) {
    if (OnEditCanceled) {
        OnEditCanceled(*this, item);
    }
}

void TCustomEnhListView::ItemImageAsked(int item) {
    DoGetImageIndex(item);
}

void TCustomEnhListView::DoGetImageIndex(int item) {
    if (OnGetImageIndex && item >= 0 && item < ItemCount() && !model_->VirtualMode()) {
        OnGetImageIndex(*this, model_->Item(item));
    }
}

std::uint32_t TCustomEnhListView::ExtraStates(int item) {
    if (model_->VirtualMode() || item < 0 || item >= ItemCount()) {
        return 0;
    }
    return model_->Item(item).StateBits;
}

int TCustomEnhListView::ItemHeight() {
    // The font's height plus 1 is raised to the first image's height if that is larger: 16 and an
    // image of 24 give 24. The handler comes last and its value is used as it is.
    int height = QFontMetrics(font()).height() + 1;
    if (smallImages_ != nullptr && smallImages_->Count() > 0) {
        height = std::max(height, smallImages_->Image(0).height());
    }
    if (OnMeasureItem) {
        OnMeasureItem(*this, height);
    }
    return height;
}

// --- Painting.

TOwnerDrawState TCustomEnhListView::StateOf(int row) const {
    TOwnerDrawState state;
    state.Selected = IsItemSelected(row);
    // The current row counts as focused only while the view itself has the keyboard focus.
    state.Focused = FocusedItem() == row && hasFocus();
    state.Disabled = !isEnabled();
    return state;
}

void TCustomEnhListView::DrawItem(QPainter& painter, int index, const QRect& rect,
                                  const TOwnerDrawState& state, bool& defaultDrawing,
                                  bool& fullRowSelect) {
    // Having a handler switches the default drawing off; the handler must set the flag again to
    // keep it.
    defaultDrawing = !OnDrawItem;
    if (OnDrawItem) {
        OnDrawItem(*this, painter, index, rect, state, defaultDrawing, fullRowSelect);
    }
}

void TCustomEnhListView::AfterDrawItem(QPainter& painter, int index, const QRect& rect,
                                       const TOwnerDrawState& state) {
    if (OnAfterDefaultDrawItem) {
        OnAfterDefaultDrawItem(*this, painter, index, rect, state);
    }
}

void TCustomEnhListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // Qt declares drawRow const, while the drawing events hand out the view as a changeable
    // object.
    auto& self = const_cast<TCustomEnhListView&>(*this);
    if (style_ != lvOwnerDrawFixed) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    const TOwnerDrawState state = StateOf(index.row());
    bool defaultDrawing = true;
    bool fullRowSelect = selectionBehavior() == QAbstractItemView::SelectRows;
    // Each handler call is wrapped in save and restore, so a pen, font or clip it sets does not
    // leak into the default drawing or the next row.
    painter->save();
    self.DrawItem(*painter, index.row(), option.rect, state, defaultDrawing, fullRowSelect);
    painter->restore();
    // The base draws the cells through the delegate, so skipping it also skips PaintSubItem and
    // the grid lines of this row.
    if (defaultDrawing) {
        QTreeView::drawRow(painter, option, index);
    }
    painter->save();
    // Runs on top of whatever was drawn, also when the handler above has replaced the default
    // drawing.
    self.AfterDrawItem(*painter, index.row(), option.rect, state);
    painter->restore();
}

void TCustomEnhListView::PaintSubItem(QPainter& painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index,
                                      const std::function<void()>& defaultDraw) {
    bool defaultDrawing = !OnDrawSubItem;
    if (OnDrawSubItem) {
        painter.save();
        // The caption's cell comes through here as well, with sub-item -1.
        OnDrawSubItem(*this, painter, index.row(), index.column() - 1, option.rect,
                      StateOf(index.row()), defaultDrawing);
        painter.restore();
    }
    if (defaultDrawing) {
        defaultDraw();
    }
}

void TCustomEnhListView::PaintHeaderSection(QPainter& painter, int index, QRect rect, bool selected,
                                            const std::function<void()>& defaultDraw) {
    bool defaultDrawing = !OnDrawHeader;
    if (OnDrawHeader) {
        painter.save();
        OnDrawHeader(*this, painter, index, rect, selected, defaultDrawing);
        painter.restore();
    }
    if (defaultDrawing) {
        defaultDraw();
    }
}

void TCustomEnhListView::PaintHeaderImageRightOfText(QPainter& painter, int column,
                                                     const QRect& rect) {
    if (smallImages_ == nullptr || column < 0 || column >= ColumnCount()) {
        return;
    }
    const TListColumn& format = model_->Column(column);
    const QPixmap image = smallImages_->Image(format.ImageIndex);
    if (format.ImageAlignment != ciaRightOfText || image.isNull()) {
        return;
    }
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
    const int textWidth = QFontMetrics(header()->font()).horizontalAdvance(format.Caption);
    // For left-aligned text the image follows the caption with a gap of 4: a section at 100 with
    // margin 4 and text 50 wide places it at 158. Right-aligned sections put it at their right
    // edge, centred ones behind the right half of the text.
    int left = rect.left() + margin + textWidth + 4;
    if (format.Alignment & Qt::AlignRight) {
        left = rect.right() - margin - image.width();
    } else if (format.Alignment & Qt::AlignHCenter) {
        left = rect.center().x() + textWidth / 2 + 4;
    }
    const QRect place(left, rect.top() + (rect.height() - image.height()) / 2, image.width(),
                      image.height());
    // Only an image that fits inside the cell is drawn.
    if (rect.contains(place)) {
        painter.drawPixmap(place, image);
    }
}

QString TCustomEnhListView::CellTip(int, int, const QString&) {
    return {};
}

// --- Settings.

bool TCustomEnhListView::StoreSettings() {
    // Without columns nothing is written, so a list that was never filled does not overwrite its
    // stored widths with an empty text.
    if (ColumnCount() == 0) {
        return true;
    }
    TEZRegistry registry(nullptr, saveSettings_.Store);
    registry.SetKey(saveSettings_.RegistryKey);
    StoreSettingsTo(registry);
    return true;
}

bool TCustomEnhListView::LoadSettings() {
    // LoadSettingsFrom limits the sort column to the last one, which needs at least one column to
    // exist.
    if (ColumnCount() == 0) {
        return true;
    }
    TEZRegistry registry(nullptr, saveSettings_.Store);
    registry.SetKey(saveSettings_.RegistryKey);
    LoadSettingsFrom(registry);
    return true;
}

void TCustomEnhListView::StoreSettingsTo(TEZRegistry& registry) {
    if (saveSettings_.SaveColumnSizes) {
        QStringList widths;
        for (int column = 0; column < ColumnCount(); ++column) {
            // Widths are written as one text, such as "120,80". Storing and loading both go
            // through ActualColumnIndex, so they must stay alike for each width to return to its
            // own column.
            widths << QString::number(ColumnWidth(ActualColumnIndex(column)));
        }
        registry.WriteValue("Columns\\Sizes", Variant(fromQString(widths.join(','))));
    }
    if (saveSettings_.SaveCurrentSort) {
        registry.WriteValue("Sort\\Ascending", Variant(currentSortAscending_ ? "1" : "0"));
        registry.WriteValue("Sort\\SortCol",
                            Variant(QString::number(lastColumnClicked_).toStdString()));
    }
    if (saveSettings_.SaveViewStyle) {
        registry.WriteValue("ViewStyle\\ViewStyle",
                            Variant(QString::number(static_cast<int>(viewStyle_)).toStdString()));
    }
}

void TCustomEnhListView::LoadSettingsFrom(TEZRegistry& registry) {
    if (saveSettings_.SaveColumnSizes) {
        const QString sizes = readText(registry, "Columns\\Sizes");
        if (!sizes.isEmpty()) {
            const QStringList items = sizes.split(',');
            for (int column = 0; column < ColumnCount() && column < items.size(); ++column) {
                bool ok = false;
                const int width = items[column].trimmed().toInt(&ok);
                // An unreadable or negative entry leaves its column alone: "120,x,80" sets the
                // first and third only. Negative numbers must not pass, because SetColumnWidth
                // would take them as a request to fit the content.
                if (ok && width >= 0) {
                    SetColumnWidth(ActualColumnIndex(column), width);
                }
            }
        }
    }
    if (saveSettings_.SaveCurrentSort) {
        const QString ascending = readText(registry, "Sort\\Ascending");
        bool ok = false;
        int sortCol = readText(registry, "Sort\\SortCol").toInt(&ok);
        if (!ok) {
            sortCol = 0;
        }
        // The stored column may come from a list with more columns: 7 in a list of 4 becomes 3.
        sortCol = std::clamp(sortCol, 0, ColumnCount() - 1);
        // The direction and the column are both in place before EndUpdate carries out the one
        // sort. A missing direction counts as ascending.
        BeginUpdate();
        SetCurrentSortAscending(ascending.isEmpty() || ascending != "0");
        SetLastColumnClicked(sortCol);
        Resort();
        EndUpdate();
    }
    if (saveSettings_.SaveViewStyle) {
        bool ok = false;
        const int style = readText(registry, "ViewStyle\\ViewStyle").toInt(&ok);
        // The number is checked before the cast, so a damaged entry keeps the present view style.
        if (ok && style >= 0 && style <= 3) {
            viewStyle_ = static_cast<TViewStyle>(style);
        }
    }
}

bool TCustomEnhListView::AutoStoreSettings() {
    return saveSettings_.AutoSave && StoreSettings();
}

void TCustomEnhListView::StoreSettingsOnDestroy() noexcept {
    if (storedOnDestroy_) {
        return;
    }
    // Set before the attempt, so storing is tried at most once, even if it fails.
    storedOnDestroy_ = true;
    // This is called from the destructor and is noexcept, so an exception that got out would end
    // the program; it is turned into a warning instead.
    try {
        AutoStoreSettings();
    } catch (...) {
        const std::string what = TraceCurrentException("list view settings");
        qWarning(
            "The column settings of a list (\"%s\") could not be saved: %s. The list "
            "shows its earlier widths and sort at the next start.",
            saveSettings_.RegistryKey.c_str(), what.c_str());
    }
}

bool TCustomEnhListView::AutoLoadSettings() {
    return saveSettings_.AutoSave && LoadSettings();
}

void TCustomEnhListView::Loaded() {
    updateCount_ = 0;
    // If the stored sort was loaded, LoadSettingsFrom has already sorted and column 0 must not
    // replace its column. Otherwise the list starts sorted by the caption, provided a sort mode is
    // set.
    if (AutoLoadSettings() && saveSettings_.SaveCurrentSort) {
        return;
    }
    if (ColumnCount() > 0) {
        SetLastColumnClicked(0);
    }
    Resort();
}

}  // namespace korvane
