/*
 * Feeds a Qt view from either stored items or a cell source, with ItemCount choosing which count
 * gives the rows. The methods that change the model wrap their work in Qt's begin and end calls or
 * emit a change signal, so an attached view stays in step. Reads arrive in data, which settles
 * alignment and state colours alike for both modes, then asks the source for one part of a cell or
 * reads the stored item. Edits and check clicks come back through setData, which consults or
 * informs the source.
 */
#include "controls/listviews/list_view_model.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

#include "controls/image_list.h"

namespace korvane {

QString TListItem::Text(int column) const {
    if (column <= 0) {
        return Caption;
    }
    return column - 1 < SubItems.size() ? SubItems.at(column - 1) : QString();
}

int TListItem::Image(int column) const {
    if (column <= 0) {
        return ImageIndex;
    }
    const auto sub = static_cast<std::size_t>(column - 1);
    return sub < SubItemImages.size() ? SubItemImages[sub] : -1;
}

namespace {

// Cut items show ghosted, drop targets highlighted.
QVariant extraStateColour(std::uint32_t states, int role) {
    const QPalette palette = QGuiApplication::palette();
    // Drop highlighting is tested before cut, so an item with both bits (0x8 | 0x4 = 0xC) gets the
    // highlighted text colour, which matches the highlight background chosen below.
    if (role == Qt::ForegroundRole && (states & lvisDropHilited) != 0) {
        return palette.brush(QPalette::HighlightedText);
    }
    if (role == Qt::ForegroundRole && (states & lvisCut) != 0) {
        return palette.brush(QPalette::Disabled, QPalette::Text);
    }
    if (role == Qt::BackgroundRole && (states & lvisDropHilited) != 0) {
        return palette.brush(QPalette::Highlight);
    }
    return {};
}

}  // namespace

TListViewModel::TListViewModel(TListCellSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {}

void TListViewModel::AddColumn(TListColumn column) {
    const int at = ColumnCount();
    beginInsertColumns({}, at, at);
    columns_.push_back(std::move(column));
    endInsertColumns();
}

void TListViewModel::ClearColumns() {
    beginResetModel();
    columns_.clear();
    endResetModel();
}

void TListViewModel::ColumnChanged(int index) {
    emit headerDataChanged(Qt::Horizontal, index, index);
}

int TListViewModel::ItemCount() const {
    return virtual_ ? virtualCount_ : static_cast<int>(items_.size());
}

int TListViewModel::AddItem(TListItem item) {
    const int at = static_cast<int>(items_.size());
    InsertItem(at, std::move(item));
    return at;
}

void TListViewModel::InsertItem(int index, TListItem item) {
    // An index out of range moves to the nearest end: in a list of 3, 9 appends at 3 and -1
    // inserts at 0. The clamp comes first because beginInsertRows must announce the row really
    // used.
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    beginInsertRows({}, index, index);
    items_.insert(items_.begin() + index, std::move(item));
    endInsertRows();
}

void TListViewModel::DeleteItem(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return;
    }
    beginRemoveRows({}, index, index);
    items_.erase(items_.begin() + index);
    endRemoveRows();
}

void TListViewModel::ClearItems() {
    beginResetModel();
    items_.clear();
    virtualCount_ = 0;
    endResetModel();
}

void TListViewModel::SetItems(std::vector<TListItem> items) {
    beginResetModel();
    items_ = std::move(items);
    virtualCount_ = 0;
    endResetModel();
}

void TListViewModel::SetSubItemImages(bool on) {
    subItemImages_ = on;
    AllItemsChanged();
}

void TListViewModel::SetStateImages(const TImageList* states) {
    stateImages_ = states;
    AllItemsChanged();
}

void TListViewModel::AllItemsChanged() {
    if (ItemCount() > 0 && ColumnCount() > 0) {
        emit dataChanged(index(0, 0), index(ItemCount() - 1, ColumnCount() - 1));
    }
}

void TListViewModel::ItemChanged(int index) {
    // Without columns the last column would be -1; the lower bound of 0 matches the single column
    // that columnCount still reports.
    emit dataChanged(this->index(index, 0), this->index(index, std::max(0, ColumnCount() - 1)));
}

void TListViewModel::SetVirtualMode(bool on) {
    // Stored items and the virtual count are both dropped, even when the mode stays the same, so a
    // virtual view's count must be set after this call.
    beginResetModel();
    virtual_ = on;
    items_.clear();
    virtualCount_ = 0;
    endResetModel();
}

void TListViewModel::SetVirtualCount(int count) {
    // A reset makes Qt drop its persistent indexes, and a view's selection goes with them. A
    // negative count becomes 0.
    beginResetModel();
    virtualCount_ = std::max(0, count);
    endResetModel();
}

void TListViewModel::SetCheckBoxes(bool on) {
    if (checkBoxes_ == on) {
        return;
    }
    checkBoxes_ = on;
    if (ItemCount() > 0 && ColumnCount() > 0) {
        emit dataChanged(index(0, 0), index(ItemCount() - 1, 0));
    }
}

int TListViewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ItemCount();
}

int TListViewModel::columnCount(const QModelIndex& parent) const {
    // At least one column is reported, so a list without columns still has a cell per row for its
    // caption. data and headerData therefore check for a column 0 that has no TListColumn, for
    // which Column would throw.
    return parent.isValid() ? 0 : std::max(1, ColumnCount());
}

QVariant TListViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= ItemCount()) {
        return {};
    }
    const int row = index.row();
    const int column = index.column();
    const bool wantsCheck = role == Qt::CheckStateRole && column == 0 && checkBoxes_;
    // Check boxes take the place of state images: with checkBoxes_ on, the state-image role gets
    // no image.
    const bool wantsStateImage =
        role == kStateImageRole && column == 0 && stateImages_ != nullptr && !checkBoxes_;
    if (role == Qt::TextAlignmentRole) {
        return column < ColumnCount()
                   ? QVariant::fromValue(Column(column).Alignment | Qt::AlignVCenter)
                   : QVariant();
    }
    if (role == Qt::ForegroundRole || role == Qt::BackgroundRole) {
        return extraStateColour(source_.ExtraStates(row), role);
    }
    if (virtual_) {
        // Each role maps to a single mask bit, so one call asks the source for one part of the
        // cell. Roles that leave the mask at 0 return below without asking the source.
        TLVVMMaskItems mask = 0;
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole) {
            mask = lvifText;
        } else if (role == Qt::DecorationRole && smallImages_ != nullptr &&
                   (column == 0 || subItemImages_)) {
            mask = lvifImage;
        } else if (wantsCheck || wantsStateImage) {
            mask = lvifState;
        } else if (role == kIndentRole && column == 0) {
            mask = lvifIndent;
        }
        if (mask == 0) {
            return {};
        }
        const TLVCellInfo cell = source_.VirtualCell(row, column, mask);
        if (mask == lvifImage) {
            return cell.Image >= 0 ? QVariant(smallImages_->Icon(cell.Image)) : QVariant();
        }
        if (mask == lvifState) {
            // The answer is a state-image index: 1 the first image, 0 none.
            if (wantsStateImage) {
                return cell.State - 1;
            }
            return cell.State == kStateChecked ? Qt::Checked : Qt::Unchecked;
        }
        if (mask == lvifIndent) {
            return cell.Indent;
        }
        if (role == Qt::ToolTipRole) {
            return infoTips_ ? QVariant(source_.CellTip(row, column, cell.Text)) : QVariant();
        }
        return cell.Text;
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return Item(row).Text(column);
        case Qt::ToolTipRole:
            return infoTips_ ? QVariant(source_.CellTip(row, column, Item(row).Text(column)))
                             : QVariant();
        case Qt::DecorationRole:
            if (smallImages_ == nullptr || (column != 0 && !subItemImages_)) {
                return {};
            }
            // The source is asked before the index is read, and Item(row) is looked up again
            // afterwards, so an image set during the call is the one shown. Sub-item images are
            // read without asking.
            if (column == 0) {
                source_.ItemImageAsked(row);
            }
            if (Item(row).Image(column) >= 0) {
                return smallImages_->Icon(Item(row).Image(column));
            }
            return {};
        case Qt::CheckStateRole:
            return wantsCheck ? QVariant(Item(row).Checked ? Qt::Checked : Qt::Unchecked)
                              : QVariant();
        case kStateImageRole:
            return wantsStateImage ? QVariant(Item(row).StateIndex) : QVariant();
        case kIndentRole:
            return column == 0 ? QVariant(Item(row).Indent) : QVariant();
        default:
            return {};
    }
}

bool TListViewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role == Qt::EditRole && editable_ && index.isValid() && index.column() == 0) {
        QString text = value.toString();
        // CaptionEdited stands first so that it runs in both modes. It gets text by reference, and
        // what is stored is the text as the call left it. In virtual mode the model stores
        // nothing. The edit counts as handled even when the source refuses the caption.
        if (source_.CaptionEdited(index.row(), text) && !virtual_) {
            Item(index.row()).Caption = text;
            ItemChanged(index.row());
        }
        return true;
    }
    if (role != Qt::CheckStateRole || !checkBoxes_ || !index.isValid() || index.column() != 0) {
        return false;
    }
    const bool checked = value.toInt() == Qt::Checked;
    if (!virtual_) {
        TListItem& item = Item(index.row());
        // An unchanged state ends here, so in item mode the source hears only of real changes. In
        // virtual mode there is no stored state to compare, and each click is passed on.
        if (item.Checked == checked) {
            return true;
        }
        item.Checked = checked;
        ItemChanged(index.row());
    }
    // Called after the item is updated, so a source that looks at the item sees the new state.
    source_.CheckClicked(index.row(), checked);
    return true;
}

Qt::ItemFlags TListViewModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index) | Qt::ItemNeverHasChildren;
    // Both flags are limited to column 0, the one column setData accepts.
    if (checkBoxes_ && index.column() == 0) {
        f |= Qt::ItemIsUserCheckable;
    }
    if (editable_ && index.column() == 0) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant TListViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and sections without a TListColumn fall back to Qt's numbering, which shows
    // section + 1: with no columns, section 0 reads 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const TListColumn& column = Column(section);
    switch (role) {
        case Qt::DisplayRole:
            return column.Caption;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(column.Alignment | Qt::AlignVCenter);
        case Qt::DecorationRole:
            // An image right of the caption is drawn by the view's header.
            if (smallImages_ != nullptr && column.ImageIndex >= 0 &&
                column.ImageIndex < smallImages_->Count() &&
                column.ImageAlignment == ciaLeftOfText) {
                return smallImages_->Icon(column.ImageIndex);
            }
            return {};
        default:
            return {};
    }
}

}  // namespace korvane
