// TCustomEnhListView: a report list view with automatic sorting by a header click (smart
// mode reads numbers and date-times in the column), sort arrows in the header, owner drawing
// of items, sub-items and header cells through events, column widths, sort and view style
// kept in the settings, a lock against column resizing and type-ahead in the sorted column.
#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/listviews/list_view_model.h"
#include "controls/listviews/smart_compare.h"
#include "foundation/list_view_columns.h"
#include "platform/base/clock.h"

namespace korvane {

class TEZRegistry;
class TImageList;
namespace platform {
class Registry;
}

// Where and what a list view keeps of itself in the settings (HKEY_CURRENT_USER below
// RegistryKey): "Columns\Sizes", "Sort\Ascending", "Sort\SortCol", "ViewStyle\ViewStyle".
struct TdfsEnhLVSaveSettings {
    bool AutoSave = false;
    std::string RegistryKey;
    bool SaveColumnSizes = true;
    bool SaveCurrentSort = true;
    bool SaveViewStyle = true;
    // The extended view keeps the column order too ("Columns\Order").
    bool SaveColumnOrder = true;
    // The settings store; null is the user's own.
    std::shared_ptr<platform::Registry> Store;
};

// The owner-draw state of an item or cell.
struct TOwnerDrawState {
    bool Selected = false;
    bool Focused = false;
    bool Checked = false;
    bool Disabled = false;
};

class TCustomEnhListView : public QTreeView, public ListViewColumns, public TListCellSource {
  public:
    explicit TCustomEnhListView(QWidget* parent = nullptr);
    ~TCustomEnhListView() override;

    TListViewModel& Model() { return *model_; }
    const TListViewModel& Model() const { return *model_; }

    // --- Columns (ListViewColumns, so that the settings helpers keep their widths).
    int AddColumn(const QString& caption, int width, Qt::Alignment alignment = Qt::AlignLeft);
    int ColumnCount() const override { return model_->ColumnCount(); }
    int ColumnWidth(int column) const override;
    void SetColumnWidth(int column, int width) override;
    QString ColumnCaption(int column) const { return model_->Column(column).Caption; }
    void SetColumnCaption(int column, const QString& caption);
    // The width a cell needs to show `text` whole, as the list draws it: the style's margins,
    // and with `image` a small image standing `indent` images right of the edge.
    int CellWidthFor(const QString& text, bool image = false, int indent = 0) const;
    // The column index at a display position; the extended view maps it through the order.
    virtual int ActualColumnIndex(int index) const { return index; }
    // The caption (SubItem -1) or a sub-item's text of an item.
    virtual QString GetSubItemText(int item, int subItem);

    // --- Items.
    int ItemCount() const { return model_->ItemCount(); }
    int AddItem(TListItem item);
    std::vector<int> SelectedItems() const;
    int SelectedCount() const;
    bool IsItemSelected(int item) const;
    void SetItemSelected(int item, bool selected);
    // Makes one item the only selected and focused item and scrolls it into view.
    void SelectOnly(int item);
    void ClearSelectedItems();
    int FocusedItem() const;
    void SetFocusedItem(int item);

    // --- Sorting.
    TAutoColumnSort AutoColumnSort() const { return autoColumnSort_; }
    void SetAutoColumnSort(TAutoColumnSort value);
    TAutoSortStyle AutoSortStyle() const { return autoSortStyle_; }
    void SetAutoSortStyle(TAutoSortStyle value);
    bool AutoResort() const { return autoResort_; }
    void SetAutoResort(bool value) { autoResort_ = value; }
    bool AutoSortAscending() const { return autoSortAscending_; }
    void SetAutoSortAscending(bool value);
    bool CurrentSortAscending() const { return currentSortAscending_; }
    void SetCurrentSortAscending(bool value);
    int LastColumnClicked() const { return lastColumnClicked_; }
    void SetLastColumnClicked(int column);
    bool ShowSortArrows() const { return showSortArrows_; }
    virtual void SetShowSortArrows(bool value);
    bool ReverseSortArrows() const { return reverseSortArrows_; }
    void SetReverseSortArrows(bool value);
    void SetSortSeparators(const TSortSeparators& seps) { separators_ = seps; }

    virtual void SortColumn(int column, bool ascending);
    virtual void Resort();
    bool ResortPending() const { return resortPending_; }
    int UpdateCount() const { return updateCount_; }
    virtual void BeginUpdate();
    virtual void EndUpdate();
    // A header click made by a program: repaints the header and sorts.
    virtual void ColumnSortClick(int column, bool ascending);
    // What a click on a column's header does (also called by the header).
    virtual void ColumnHeaderClick(int column);

    // --- Other operations.
    // Every column fits its content (-1) or content and caption (-2).
    virtual void ResizeColumns(bool withHeader);
    virtual void MoveItem(int oldIndex, int newIndex);
    // The next item after the first selected one, wrapping, whose column text starts with
    // (ignoring case) or contains (case-sensitive) the text; it becomes the selection.
    virtual bool SelectByPrefix(const QString& text, int column);
    virtual bool SelectBySubstring(const QString& text, int column);

    // --- Item style and column lock.
    TLVStyle Style() const { return style_; }
    void SetStyle(TLVStyle style);
    bool NoColumnResize() const { return noColumnResize_; }
    void SetNoColumnResize(bool value);
    bool ColumnSearch() const { return columnSearch_; }
    void SetColumnSearch(bool value) { columnSearch_ = value; }
    const QString& SearchText() const { return searchText_; }
    // The clock of the type-ahead pause (tests move it by hand).
    void SetClock(const Clock& clock) { clock_ = &clock; }
    const Clock& ViewClock() const { return *clock_; }
    TViewStyle ViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle style) { viewStyle_ = style; }
    void SetSmallImages(TImageList* images);
    TImageList* SmallImages() const { return smallImages_; }
    // The images of the items' states, drawn left of the caption's image (an item's
    // StateIndex; in virtual mode the state asked for).
    virtual void SetStateImages(TImageList* images);
    TImageList* StateImages() const { return stateImages_; }

    // --- Label editing: while ReadOnly is off (it is on by default), F2 or a click on the
    // selected item edits its caption; Escape cancels.
    bool ReadOnly() const { return !Model().Editable(); }
    void SetReadOnly(bool value);
    // Starts editing an item's caption (nothing while ReadOnly).
    void EditCaption(int item);
    // Whether a selected item shows the selection over the whole row or in its caption only,
    // and whether the cells are ruled.
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool value);
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool value);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value) { hideSelection_ = value; }

    // --- Settings.
    TdfsEnhLVSaveSettings& SaveSettings() { return saveSettings_; }
    virtual bool StoreSettings();
    virtual bool LoadSettings();
    bool AutoStoreSettings();
    bool AutoLoadSettings();
    // The last save, when the view goes (AutoSave): once, by the most derived view, so that
    // what each class keeps is stored. A store that fails (settings that cannot be written)
    // is traced and reported on standard error; nothing is thrown out of a destructor.
    void StoreSettingsOnDestroy() noexcept;
    // The view is built: settings are loaded (AutoSave) and the first sort runs.
    virtual void Loaded();

    // --- Events.
    std::function<void(TCustomEnhListView&, int column, bool ascending)> OnSortBegin;
    std::function<void(TCustomEnhListView&, int column, bool ascending)> OnSortFinished;
    std::function<void(TCustomEnhListView&, int& height)> OnMeasureItem;
    std::function<void(TCustomEnhListView&, QPainter&, int index, const QRect&,
                       const TOwnerDrawState&, bool& defaultDrawing, bool& fullRowSelect)>
        OnDrawItem;
    std::function<void(TCustomEnhListView&, QPainter&, int index, int subItem, const QRect&,
                       const TOwnerDrawState&, bool& defaultDrawing)>
        OnDrawSubItem;
    std::function<void(TCustomEnhListView&, QPainter&, int index, const QRect&,
                       const TOwnerDrawState&)>
        OnAfterDefaultDrawItem;
    std::function<void(TCustomEnhListView&, QPainter&, int index, QRect& rect, bool selected,
                       bool& defaultDrawing)>
        OnDrawHeader;
    std::function<void(TCustomEnhListView&, const TListItem& item1, const TListItem& item2,
                       int sortColumn, TSortAs& sortAs, int& compResult)>
        OnSortItems;
    std::function<void(TCustomEnhListView&, int column)> OnColumnClick;
    // A caption edit ended with a text: the handler may change it.
    std::function<void(TCustomEnhListView&, int item, QString& text)> OnEdited;
    // A caption edit ended without a text (cancelled).
    std::function<void(TCustomEnhListView&, int item)> OnEditCanceled;
    // The caption's image of an item is about to be shown: the handler may set its
    // ImageIndex.
    std::function<void(TCustomEnhListView&, TListItem& item)> OnGetImageIndex;

    // Painting (also used by the header and the item delegate).
    void PaintHeaderSection(QPainter& painter, int index, QRect rect, bool selected,
                            const std::function<void()>& defaultDraw);
    void PaintSubItem(QPainter& painter, const QStyleOptionViewItem& option,
                      const QModelIndex& index, const std::function<void()>& defaultDraw);
    // The look of one cell before it is drawn (the extended view underlines hot or cold
    // items); nothing here.
    virtual void StyleCell(QStyleOptionViewItem& /*cell*/, const QModelIndex& /*index*/) const {}
    // A column image that stands right of the caption (the style draws the others left).
    void PaintHeaderImageRightOfText(QPainter& painter, int column, const QRect& rect);
    // The height of an owner-drawn item: "Wy" in the view's font plus 1, or the images'.
    int ItemHeight();

  protected:
    virtual int CompareItems(const TListItem& item1, const TListItem& item2, int sortSubItem);
    virtual void DrawItem(QPainter& painter, int index, const QRect& rect,
                          const TOwnerDrawState& state, bool& defaultDrawing, bool& fullRowSelect);
    virtual void AfterDrawItem(QPainter& painter, int index, const QRect& rect,
                               const TOwnerDrawState& state);
    // Reads the stored values of this view; the extended view adds its own.
    virtual void StoreSettingsTo(TEZRegistry& registry);
    virtual void LoadSettingsFrom(TEZRegistry& registry);
    virtual void DoEditCanceled(int item);
    virtual void DoGetImageIndex(int item);
    void UpdateSortIndicator();
    void ApplyColumnResizeModes();
    virtual bool ColumnResizable(int column) const;
    TOwnerDrawState StateOf(int row) const;

    // TListCellSource: item mode answers from the items.
    TLVCellInfo VirtualCell(int, int, TLVVMMaskItems) override { return {}; }
    QString CellTip(int item, int subItem, const QString& current) override;
    void CheckClicked(int, bool) override {}
    void ItemImageAsked(int item) override;
    // Item mode: OnEdited, the caption, then a resort (AutoResort).
    bool CaptionEdited(int item, QString& text) override;
    std::uint32_t ExtraStates(int item) override;
    using QTreeView::edit;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // The item whose caption is being edited, or -1.
    int EditedItem() const { return editedItem_; }

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool SelectMatching(const QString& text, int column, bool prefix);
    void TypeAhead(const QString& typed);

    std::unique_ptr<TListViewModel> model_;
    TdfsEnhLVSaveSettings saveSettings_;
    TSortSeparators separators_ = TSortSeparators::Current();
    const Clock* clock_ = &steadyClock();
    TImageList* smallImages_ = nullptr;
    TImageList* stateImages_ = nullptr;
    int editedItem_ = -1;
    bool resortPending_ = false;
    int updateCount_ = 0;
    TLVStyle style_ = lvStandard;
    TAutoColumnSort autoColumnSort_ = acsNoSort;
    TAutoSortStyle autoSortStyle_ = assSmart;
    bool autoResort_ = true;
    bool autoSortAscending_ = true;
    bool currentSortAscending_ = true;
    int lastColumnClicked_ = -1;
    bool showSortArrows_ = false;
    bool reverseSortArrows_ = false;
    bool noColumnResize_ = false;
    bool columnSearch_ = false;
    bool hideSelection_ = true;
    bool rowSelect_ = false;
    bool gridLines_ = false;
    TViewStyle viewStyle_ = vsReport;
    QString searchText_;
    Millis lastSearchTime_ = 0;
    bool searchStarted_ = false;
    bool storedOnDestroy_ = false;
};

}  // namespace korvane
