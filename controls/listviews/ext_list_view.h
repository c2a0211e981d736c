// TCustomExtListView: the enhanced list view with extended styles (grid, check boxes, hot
// tracking, info tips and label tips, movable columns, full-row selection, activation by one
// or two clicks with the hot or the cold items underlined, flat scroll bars), virtual mode
// (the view holds only a count and asks for every cell it paints), a column order kept in
// the settings, per-column header images and columns that refuse resizing. TdfsExtListView
// publishes it.
//
// Activation (OnItemActivate): by a double click, or with lvxOneClickActivate by one click,
// or with lvxTwoClickActivate by a click on an item that was selected already; Enter always.
// Tips of a cell: a cell cut at its column's edge shows its whole text with lvxLabelTip; with
// lvxInfoTip the form's OnInfoTip adds its text to that (or, for a whole cell, gives the tip
// alone), and without a handler an item view's tip is the item's caption.
#pragma once

#include <QPoint>
#include <QTimer>
#include <unordered_map>
#include <vector>

#include "controls/listviews/enh_list_view.h"

namespace korvane {

// The order stored as "Columns\Order" ("2,0,1"): a missing or empty value gives the identity,
// an entry that is no number gives 0. Empty when the result is no permutation of the
// columns, so that a damaged value changes nothing.
std::vector<int> ParseColumnOrder(const QString& stored, int columnCount);

class TCustomExtListView : public TCustomEnhListView {
  public:
    explicit TCustomExtListView(QWidget* parent = nullptr);
    ~TCustomExtListView() override;

    static constexpr const char* kVersion = "TdfsExtListView v3.71";

    // --- Extended styles. Underlining needs one-click activation: it is added.
    TLVExtendedStyles ExtendedStyles() const { return extendedStyles_; }
    void SetExtendedStyles(TLVExtendedStyles styles);
    bool HasExtendedStyle(TLVExtendedStyle style) const { return (extendedStyles_ & style) != 0; }

    // --- Virtual mode.
    bool VirtualMode() const { return Model().VirtualMode(); }
    void SetVirtualMode(bool on);
    // The number of rows of a virtual view (the flags of the platform are accepted and kept).
    void SetItemCountEx(int count, int flags = 0);
    int ItemCountFlags() const { return itemCountFlags_; }

    // How long the pointer rests on an item before hot tracking (lvxTrackSelect) selects
    // it; -1 is the system's default (kDefaultHoverTime).
    static constexpr int kDefaultHoverTime = 400;
    int HoverTime() const { return hoverTime_; }
    void SetHoverTime(int ms) { hoverTime_ = ms; }
    // The item a Shift-click selects from (-1: none); a click without Shift moves it.
    int SelectionMark() const { return selectionMark_; }
    void SetSelectionMark(int index) { selectionMark_ = index; }

    // --- Items by state.
    // The next item from `start` (-1: from the first) towards `direction` (lvniAll and
    // lvniBelow go on in index order, lvniAbove back; a report lists nothing left or right)
    // that has every state of `states` (TLVItemState bits; 0: any item); -1 for none.
    int GetNextItemIndex(int start, std::uint32_t direction, std::uint32_t states) const;
    // Sets (`on`) or clears the states of one item.
    void SetItemStateIndex(int index, std::uint32_t states, bool on);
    // Every TLVItemState an item has.
    std::uint32_t ItemStates(int item) const;

    // --- Columns: order, header images, resizing.
    // Column indexes in display order; false without columns.
    bool GetColumnOrder(std::vector<int>& order) const;
    // Ignored (false) unless Order is a permutation of the columns.
    bool SetColumnOrder(const std::vector<int>& order);
    int ActualColumnIndex(int index) const override;
    // The format of a column (image, image side, whether it may be resized); call
    // ColumnFormatChanged after changing it.
    TListColumn& ColumnFormat(int column) { return Model().Column(column); }
    void ColumnFormatChanged(int column);

    // --- Check boxes (item mode).
    bool GetCheckState(int item) const;
    void SetCheckState(int item, bool checked);

    // --- Sub-item images (item mode; shown with lvxSubItemImages). -1 for none.
    int GetSubItemImage(int item, int subItem) const;
    void SetSubItemImage(int item, int subItem, int image);

    // --- Events.
    std::function<void(TCustomExtListView&, int item, bool checked)> OnItemChecked;
    std::function<void(TCustomExtListView&)> OnItemActivate;
    std::function<void(TCustomExtListView&, int& item, int subItem, QPoint location,
                       bool& allowSelect)>
        OnHotTrack;
    std::function<void(TCustomExtListView&, int item, int subItem, const QString& current,
                       QString& additional)>
        OnInfoTip;
    std::function<void(TCustomExtListView&, int item, int subItem, TLVCellInfo& info)>
        OnVMGetItemInfo;
    // A drag on no item is about to select by a marquee; clear canBegin to refuse it.
    std::function<void(TCustomExtListView&, bool& canBegin)> OnMarqueeBegin;
    // Virtual mode: the items about to be shown.
    std::function<void(TCustomExtListView&, TNMCacheHint& hint)> OnVMCacheHint;
    // Virtual mode: a user types in the list; `found` (-1 at first) names the item to go to.
    std::function<void(TCustomExtListView&, TNMFindItem& find, int& found)> OnVMFindItem;
    // Virtual mode: the selection of a range of items changed.
    std::function<void(TCustomExtListView&, TNMODStateChange& change)> OnVMStateChanged;
    // Virtual mode: a caption edit ended (cancelled: without a text).
    std::function<void(TCustomExtListView&, int item, bool canceled, const QString& text)>
        OnVMCaptionEdited;

  protected:
    virtual void ItemChecked(int item, bool checked);
    virtual void ItemActivate();
    virtual bool HotTrack(int& item, int subItem, QPoint location);
    // One cell of a virtual view; the base fires OnVMGetItemInfo.
    virtual void VMGetItemInfo(int item, int subItem, TLVCellInfo& info);
    virtual bool MarqueeBegin();
    virtual void VMCacheHint(TNMCacheHint& hint);
    virtual int VMFindItem(TNMFindItem& find);
    virtual void VMStateChanged(TNMODStateChange& change);
    virtual void VMCaptionEdited(int item, bool canceled, const QString& text);

    bool CaptionEdited(int item, QString& text) override;
    void DoEditCanceled(int item) override;
    std::uint32_t ExtraStates(int item) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void StyleCell(QStyleOptionViewItem& cell, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

    TLVCellInfo VirtualCell(int item, int subItem, TLVVMMaskItems mask) override;
    QString CellTip(int item, int subItem, const QString& current) override;
    void CheckClicked(int item, bool checked) override;
    bool ColumnResizable(int column) const override;
    void StoreSettingsTo(TEZRegistry& registry) override;
    void LoadSettingsFrom(TEZRegistry& registry) override;

  private:
    void ApplyExtendedStyles();
    void SetHotItem(int item);
    // The tip of a cell: the whole text of a cut cell (label tip) and the info tip.
    QString TipOf(const QModelIndex& index);
    void HoverEntered(const QModelIndex& index);
    // Hot tracking selects the item under the pointer once it rested there the hover time.
    void HoverCheck();
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

    TLVExtendedStyles extendedStyles_ = lvxInfoTip;
    int itemCountFlags_ = 0;
    int hoverTime_ = -1;
    int selectionMark_ = -1;
    // While a Shift press or key extends the selection, the mark stays.
    bool extendingSelection_ = false;
    // A refused marquee: the drag that follows selects nothing.
    bool marqueeRefused_ = false;
    // The item under the pointer; the item a left press went down on, and whether it was
    // selected before (two-click activation); a mouse event whose activation by the view's
    // base stays quiet.
    int hotItem_ = -1;
    int pressedItem_ = -1;
    bool pressedWasSelected_ = false;
    bool quietActivation_ = false;
    // The item under the resting pointer, and since when.
    int hoverItem_ = -1;
    int hoverSubItem_ = -1;
    Millis hoverSince_ = 0;
    QTimer hoverTimer_;
    TNMCacheHint lastCacheHint_{-1, -1};
    QString findText_;
    Millis lastFindTime_ = 0;
    // Cut and drop-highlighted items of a virtual view (the items hold their own).
    std::unordered_map<int, std::uint32_t> virtualStates_;
};

class TdfsExtListView : public TCustomExtListView {
  public:
    using TCustomExtListView::TCustomExtListView;
};

}  // namespace korvane
