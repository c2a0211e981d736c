#include "controls/listviews/ext_list_view.h"

#include <QHeaderView>
#include <algorithm>

#include "controls/qt_text.h"
#include "foundation/ez_registry.h"

namespace korvane {

std::vector<int> ParseColumnOrder(const QString& stored, int columnCount) {
    std::vector<int> order;
    if (stored.trimmed().isEmpty()) {
        for (int i = 0; i < columnCount; ++i) {
            order.push_back(i);
        }
        return order;
    }
    for (const QString& item : stored.split(',')) {
        bool ok = false;
        const int column = item.trimmed().toInt(&ok);
        order.push_back(ok ? column : 0);
    }
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < static_cast<int>(sorted.size()); ++i) {
        if (sorted[static_cast<std::size_t>(i)] != i) {
            return {};
        }
    }
    if (static_cast<int>(order.size()) != columnCount) {
        return {};
    }
    return order;
}

TCustomExtListView::TCustomExtListView(QWidget* parent) : TCustomEnhListView(parent) {
    connect(this, &QAbstractItemView::activated, this, [this] { ItemActivate(); });
    connect(this, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
        if (!HasExtendedStyle(lvxTrackSelect)) {
            return;
        }
        int item = index.row();
        const QPoint location = viewport()->mapFromGlobal(QCursor::pos());
        if (HotTrack(item, index.column() - 1, location)) {
            SelectOnly(item);
        }
    });
    ApplyExtendedStyles();
}

TCustomExtListView::~TCustomExtListView() {
    // Here, while the column order is still this class's to store.
    StoreSettingsOnDestroy();
}

void TCustomExtListView::SetExtendedStyles(TLVExtendedStyles styles) {
    if ((styles & lvxUnderlineCold) != 0 && (styles & lvxOneClickActivate) == 0) {
        styles |= lvxOneClickActivate;
    }
    if ((styles & lvxUnderlineHot) != 0 &&
        (styles & (lvxOneClickActivate | lvxTwoClickActivate)) == 0) {
        styles |= lvxOneClickActivate;
    }
    extendedStyles_ = styles;
    ApplyExtendedStyles();
}

void TCustomExtListView::ApplyExtendedStyles() {
    Model().SetCheckBoxes(HasExtendedStyle(lvxCheckboxes));
    Model().SetInfoTips(HasExtendedStyle(lvxInfoTip));
    setMouseTracking(HasExtendedStyle(lvxTrackSelect) || HasExtendedStyle(lvxUnderlineHot));
    header()->setSectionsMovable(HasExtendedStyle(lvxHeaderDragDrop));
    Model().SetSubItemImages(HasExtendedStyle(lvxSubItemImages));
    SetRowSelect(HasExtendedStyle(lvxFullRowSelect));
    SetGridLines(HasExtendedStyle(lvxGridLines));
}

void TCustomExtListView::SetVirtualMode(bool on) {
    if (Model().VirtualMode() == on) {
        return;
    }
    Model().SetVirtualMode(on);
}

void TCustomExtListView::SetItemCountEx(int count, int flags) {
    itemCountFlags_ = flags;
    Model().SetVirtualCount(count);
}

bool TCustomExtListView::GetColumnOrder(std::vector<int>& order) const {
    order.clear();
    for (int position = 0; position < ColumnCount(); ++position) {
        order.push_back(header()->logicalIndex(position));
    }
    return !order.empty();
}

bool TCustomExtListView::SetColumnOrder(const std::vector<int>& order) {
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    if (static_cast<int>(order.size()) != ColumnCount()) {
        return false;
    }
    for (int i = 0; i < static_cast<int>(sorted.size()); ++i) {
        if (sorted[static_cast<std::size_t>(i)] != i) {
            return false;
        }
    }
    for (int position = 0; position < static_cast<int>(order.size()); ++position) {
        const int column = order[static_cast<std::size_t>(position)];
        header()->moveSection(header()->visualIndex(column), position);
    }
    return true;
}

int TCustomExtListView::ActualColumnIndex(int index) const {
    const int column = header()->logicalIndex(index);
    return column >= 0 ? column : index;
}

void TCustomExtListView::ColumnFormatChanged(int column) {
    Model().ColumnChanged(column);
    ApplyColumnResizeModes();
}

bool TCustomExtListView::ColumnResizable(int column) const {
    return TCustomEnhListView::ColumnResizable(column) && Model().Column(column).AllowResize;
}

bool TCustomExtListView::GetCheckState(int item) const {
    if (item < 0 || item >= ItemCount()) {
        return false;
    }
    if (VirtualMode()) {
        return Model().data(Model().index(item, 0), Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    return Model().Item(item).Checked;
}

void TCustomExtListView::SetCheckState(int item, bool checked) {
    if (item < 0 || item >= ItemCount() || VirtualMode()) {
        return;
    }
    TListItem& entry = Model().Item(item);
    if (entry.Checked == checked) {
        return;
    }
    entry.Checked = checked;
    Model().ItemChanged(item);
    ItemChecked(item, checked);
}

int TCustomExtListView::GetSubItemImage(int item, int subItem) const {
    if (item < 0 || item >= ItemCount() || VirtualMode() || subItem < 0) {
        return -1;
    }
    return Model().Item(item).Image(subItem + 1);
}

void TCustomExtListView::SetSubItemImage(int item, int subItem, int image) {
    if (item < 0 || item >= ItemCount() || VirtualMode() || subItem < 0 ||
        subItem + 1 >= ColumnCount()) {
        return;
    }
    std::vector<int>& images = Model().Item(item).SubItemImages;
    if (images.size() <= static_cast<std::size_t>(subItem)) {
        images.resize(static_cast<std::size_t>(subItem) + 1, -1);
    }
    images[static_cast<std::size_t>(subItem)] = image;
    Model().ItemChanged(item);
}

void TCustomExtListView::ItemChecked(int item, bool checked) {
    if (OnItemChecked) {
        OnItemChecked(*this, item, checked);
    }
}

void TCustomExtListView::ItemActivate() {
    if (OnItemActivate) {
        OnItemActivate(*this);
    }
}

bool TCustomExtListView::HotTrack(int& item, int subItem, QPoint location) {
    bool allowSelect = true;
    if (OnHotTrack) {
        OnHotTrack(*this, item, subItem, location, allowSelect);
    }
    return allowSelect;
}

void TCustomExtListView::VMGetItemInfo(int item, int subItem, TLVCellInfo& info) {
    if (OnVMGetItemInfo) {
        OnVMGetItemInfo(*this, item, subItem, info);
    }
}

TLVCellInfo TCustomExtListView::VirtualCell(int item, int subItem, TLVVMMaskItems mask) {
    TLVCellInfo info;
    info.Mask = mask;
    VMGetItemInfo(item, subItem, info);
    return info;
}

QString TCustomExtListView::CellTip(int item, int subItem, const QString& current) {
    QString additional;
    if (OnInfoTip) {
        OnInfoTip(*this, item, subItem, current, additional);
        return additional;
    }
    return VirtualMode() ? QString() : GetSubItemText(item, -1);
}

void TCustomExtListView::CheckClicked(int item, bool checked) {
    ItemChecked(item, checked);
}

void TCustomExtListView::StoreSettingsTo(TEZRegistry& registry) {
    if (SaveSettings().SaveColumnOrder) {
        std::vector<int> order;
        if (GetColumnOrder(order)) {
            QStringList items;
            for (const int column : order) {
                items << QString::number(column);
            }
            registry.WriteValue("Columns\\Order", Variant(fromQString(items.join(','))));
        }
    }
    TCustomEnhListView::StoreSettingsTo(registry);
}

void TCustomExtListView::LoadSettingsFrom(TEZRegistry& registry) {
    if (SaveSettings().SaveColumnOrder) {
        const Variant stored = registry.ReadValueDef("Columns\\Order", Variant(std::string()));
        const QString text =
            stored.Type() == TVarType::String ? toQString(stored.AsString()) : QString();
        SetColumnOrder(ParseColumnOrder(text, ColumnCount()));
    }
    TCustomEnhListView::LoadSettingsFrom(registry);
}

}  // namespace korvane
