// The items and columns behind a list view, as a Qt table model. In item mode the model
// holds its items; in virtual mode it holds only a count and asks its cell source for every
// cell it is asked to show, so that a list of 100,000 records costs nothing until painted.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "controls/listviews/list_view_types.h"
#include "foundation/records/row_info.h"

namespace korvane {

class TImageList;

struct TListItem {
    QString Caption;
    QStringList SubItems;
    int ImageIndex = -1;
    // Images of the sub-items (index 0 the first sub-item); -1 or missing for none.
    std::vector<int> SubItemImages;
    bool Checked = false;
    // The item's image of the state images (0-based); -1 for none.
    int StateIndex = -1;
    // How many small-image widths the caption's image and text stand right of the edge.
    int Indent = 0;
    // The states a program gives an item besides selection and focus (lvisCut,
    // lvisDropHilited).
    std::uint32_t StateBits = 0;
    // The record a data-bound row shows, and its place in the last sort.
    std::optional<TDBRowInfoClass> RowInfo;
    std::int32_t SortPosition = 0;

    // The caption for column 0, else sub-item column-1 (empty past the last).
    QString Text(int column) const;
    // The image of column 0 or of sub-item column-1; -1 for none.
    int Image(int column) const;
};

struct TListColumn {
    QString Caption;
    int Width = 50;
    Qt::Alignment Alignment = Qt::AlignLeft;
    int ImageIndex = -1;
    TColumnImageAlign ImageAlignment = ciaRightOfText;
    bool AllowResize = true;
};

// What a virtual view answers for one cell.
struct TLVCellInfo {
    TLVVMMaskItems Mask = 0;
    QString Text;
    int Image = -1;
    int Param = 0;
    int State = 0;  // state-image index (kStateChecked, kStateUnchecked)
    int Indent = 0;
};

class TListCellSource {
  public:
    // One cell of a virtual view; Mask names the parts wanted.
    virtual TLVCellInfo VirtualCell(int item, int subItem, TLVVMMaskItems mask) = 0;
    // The info tip of a cell: empty for none.
    virtual QString CellTip(int item, int subItem, const QString& current) = 0;
    // A check box was clicked; the view decides what it means.
    virtual void CheckClicked(int item, bool checked) = 0;
    // The image of an item's caption is about to be shown (item mode): the view may let the
    // form set it first.
    virtual void ItemImageAsked(int item) = 0;
    // A caption edit ended with `text`; answers whether an item's caption takes it (item
    // mode), or passes it on (virtual mode).
    virtual bool CaptionEdited(int item, QString& text) = 0;
    // The cut and drop-highlighted states of an item (TLVItemState bits).
    virtual std::uint32_t ExtraStates(int item) = 0;

  protected:
    ~TListCellSource() = default;
};

class TListViewModel : public QAbstractTableModel {
  public:
    // The index of an item's state image (0-based, -1 for none).
    static constexpr int kStateImageRole = Qt::UserRole + 1;
    // The caption's indent in small-image widths (0 for none).
    static constexpr int kIndentRole = Qt::UserRole + 2;

    explicit TListViewModel(TListCellSource& source, QObject* parent = nullptr);

    // --- Columns.
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TListColumn& Column(int index) { return columns_.at(static_cast<std::size_t>(index)); }
    const TListColumn& Column(int index) const {
        return columns_.at(static_cast<std::size_t>(index));
    }
    void AddColumn(TListColumn column);
    void ClearColumns();
    // Shows a column's caption, image or alignment afresh.
    void ColumnChanged(int index);

    // --- Items (item mode).
    int ItemCount() const;
    TListItem& Item(int index) { return items_.at(static_cast<std::size_t>(index)); }
    const TListItem& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    int AddItem(TListItem item);
    void InsertItem(int index, TListItem item);
    void DeleteItem(int index);
    void ClearItems();
    // Replaces every item at once.
    void SetItems(std::vector<TListItem> items);
    // Shows an item's texts afresh after they were changed in place.
    void ItemChanged(int index);
    // Reorders the items by a "less" that must be a strict weak order; ties keep their order.
    template <class Less>
    void SortItems(Less less);
    std::vector<TListItem>& Items() { return items_; }

    // --- Virtual mode.
    bool VirtualMode() const { return virtual_; }
    void SetVirtualMode(bool on);
    // The number of rows of a virtual view; the source is asked afresh for every cell.
    void SetVirtualCount(int count);

    // --- Presentation.
    void SetCheckBoxes(bool on);
    bool CheckBoxes() const { return checkBoxes_; }
    void SetInfoTips(bool on) { infoTips_ = on; }
    // Whether sub-items show their images too.
    void SetSubItemImages(bool on);
    bool SubItemImages() const { return subItemImages_; }
    void SetImages(const TImageList* small) { smallImages_ = small; }
    void SetStateImages(const TImageList* states);
    const TImageList* StateImages() const { return stateImages_; }
    // Whether captions may be edited (label editing).
    void SetEditable(bool on) { editable_ = on; }
    bool Editable() const { return editable_; }
    // Shows every item afresh.
    void AllItemsChanged();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    TListCellSource& source_;
    std::vector<TListColumn> columns_;
    std::vector<TListItem> items_;
    bool virtual_ = false;
    int virtualCount_ = 0;
    bool checkBoxes_ = false;
    bool infoTips_ = true;
    bool subItemImages_ = false;
    const TImageList* smallImages_ = nullptr;
    const TImageList* stateImages_ = nullptr;
    bool editable_ = false;
};

template <class Less>
void TListViewModel::SortItems(Less less) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return less(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
    });
    std::vector<int> newRowOf(order.size());
    std::vector<TListItem> sorted;
    sorted.reserve(items_.size());
    for (std::size_t row = 0; row < order.size(); ++row) {
        newRowOf[static_cast<std::size_t>(order[row])] = static_cast<int>(row);
        sorted.push_back(std::move(items_[static_cast<std::size_t>(order[row])]));
    }
    items_ = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after.append(this->index(newRowOf[static_cast<std::size_t>(index.row())], index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace korvane
