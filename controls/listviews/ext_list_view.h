// TCustomExtListView: the enhanced list view with extended styles (grid, check boxes, hot
// tracking, info tips, movable columns, full-row selection), virtual mode (the view holds
// only a count and asks for every cell it paints), a column order kept in the settings,
// per-column header images and columns that refuse resizing. TdfsExtListView publishes it.
#pragma once

#include <QPoint>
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

    int HoverTime() const { return hoverTime_; }
    void SetHoverTime(int ms) { hoverTime_ = ms; }
    int SelectionMark() const { return selectionMark_; }
    void SetSelectionMark(int index) { selectionMark_ = index; }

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

  protected:
    virtual void ItemChecked(int item, bool checked);
    virtual void ItemActivate();
    virtual bool HotTrack(int& item, int subItem, QPoint location);
    // One cell of a virtual view; the base fires OnVMGetItemInfo.
    virtual void VMGetItemInfo(int item, int subItem, TLVCellInfo& info);

    TLVCellInfo VirtualCell(int item, int subItem, TLVVMMaskItems mask) override;
    QString CellTip(int item, int subItem, const QString& current) override;
    void CheckClicked(int item, bool checked) override;
    bool ColumnResizable(int column) const override;
    void StoreSettingsTo(TEZRegistry& registry) override;
    void LoadSettingsFrom(TEZRegistry& registry) override;

  private:
    void ApplyExtendedStyles();

    TLVExtendedStyles extendedStyles_ = lvxInfoTip;
    int itemCountFlags_ = 0;
    int hoverTime_ = -1;
    int selectionMark_ = -1;
};

class TdfsExtListView : public TCustomExtListView {
  public:
    using TCustomExtListView::TCustomExtListView;
};

}  // namespace korvane
