/*
 * Keeps one row per visible record of the table, tied to it by the record's id. A notice about the
 * whole table leads to Reload, which rebuilds the rows and restores the selection; a notice about
 * one record leads to RecordChanged, which adds, refills or removes a single row. Both finish with
 * SortByColumns, which gives the rows the table's sort order. Adding, editing and deleting work on
 * the table, and the rows follow through its notices.
 */
#include "controls/listviews/jdb_list_view.h"

#include <QKeyEvent>
#include <stdexcept>
#include <unordered_map>

#include "foundation/records/jtable.h"

namespace korvane {

TJDBListView::TJDBListView(QWidget* parent)
    : TCustomEnhListView(parent),
      binding_([this](TJTable& table, TJRecord& record) { RecordChanged(table, record); },
               [this](TJTable&) { Reload(); }) {
    // Several rows can be selected at once; EditSelected and DeleteSelected loop over all of them.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void TJDBListView::SetJTableName(std::string name) {
    binding_.SetJTableName(std::move(name));
}

void TJDBListView::HookPopupMenu(QMenu* menu) {
    HookViewPopup(popup_, *this, menu);
}

bool TJDBListView::ActionEnabled(int index) const {
    if (locked_) {
        return false;
    }
    // Entry 0 adds a record and needs no selection; the other entries act on the selected rows.
    return index == 0 || ViewMayChangeSelection(*this, SelectedCount());
}

// A linear search from the top that passes over rows carrying no record id.
int TJDBListView::IndexOfRecord(std::int32_t id) const {
    const TListViewModel& model = Model();
    for (int row = 0; row < model.ItemCount(); ++row) {
        const TListItem& item = model.Item(row);
        if (item.RowInfo && item.RowInfo->RecordId == id) {
            return row;
        }
    }
    return -1;
}

// Any index is accepted: one outside the list, such as -1, gives kNoRecordId just as a row without
// a record does.
std::int32_t TJDBListView::ItemRecordId(int item) const {
    if (item < 0 || item >= ItemCount() || !Model().Item(item).RowInfo) {
        return kNoRecordId;
    }
    return Model().Item(item).RowInfo->RecordId;
}

std::vector<std::int32_t> TJDBListView::SelectedRecordIds() const {
    std::vector<std::int32_t> ids;
    for (const int row : SelectedItems()) {
        const std::int32_t id = ItemRecordId(row);
        if (id != kNoRecordId) {
            ids.push_back(id);
        }
    }
    return ids;
}

// The handler writes straight into the stored item, so the model is told of the change afterwards.
void TJDBListView::ShowEntry(int item, TJRecord& record) {
    if (OnShowEntry) {
        OnShowEntry(*this, Model().Item(item), record);
        Model().ItemChanged(item);
    }
}

// Replaces the selection. Ids that no longer have a row are dropped silently, and the focus is set
// only when a row shows focusedId.
void TJDBListView::SelectRecords(const std::set<std::int32_t>& ids, std::int32_t focusedId) {
    ClearSelectedItems();
    for (int row = 0; row < ItemCount(); ++row) {
        const std::int32_t id = ItemRecordId(row);
        if (ids.count(id) != 0) {
            SetItemSelected(row, true);
        }
        if (id == focusedId) {
            SetFocusedItem(row);
        }
    }
}

void TJDBListView::Reload() {
    // The selection follows the records, not the rows they happened to stand in.
    const std::vector<std::int32_t> selected = SelectedRecordIds();
    const std::int32_t focused = ItemRecordId(FocusedItem());
    BeginUpdate();
    // The rows go even when no table is found, so a view without its table is left empty.
    Model().ClearItems();
    if (TJTable* table = Table()) {
        table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
        // Ids first: a handler that changes the table cannot pull the list from under the loop.
        std::vector<std::int32_t> ids;
        ids.reserve(table->ResultSet().size());
        for (const TJRecord* record : table->ResultSet()) {
            ids.push_back(record->Id());
        }
        // One reset of the model for the whole list instead of one insertion per record.
        std::vector<TListItem> items;
        items.reserve(ids.size());
        for (const std::int32_t id : ids) {
            // A record that a handler removed after the ids were taken gets no row.
            if (TJRecord* record = table->FindById(id)) {
                TListItem item;
                item.RowInfo = TDBRowInfoClass{id};
                if (OnShowEntry) {
                    // Called directly and not through ShowEntry, because the item is not in the
                    // model yet and has no row number.
                    OnShowEntry(*this, item, *record);
                }
                items.push_back(std::move(item));
            }
        }
        Model().SetItems(std::move(items));
    }
    // Sorting comes before the selection is restored, so that SelectRecords marks rows already in
    // their final places.
    SortByColumns(sortColumns_, sortDirection_);
    if (!selected.empty() || focused != kNoRecordId) {
        SelectRecords(std::set<std::int32_t>(selected.begin(), selected.end()), focused);
    }
    EndUpdate();
}

// The order is stored before the table is looked up, so one set while there is no table is applied
// by a later Reload.
void TJDBListView::SortByColumns(const std::string& columns, TJSortOrder direction) {
    sortColumns_ = columns;
    sortDirection_ = direction;
    TJTable* table = Table();
    if (table == nullptr) {
        return;
    }
    // Uses the same flags as Reload, so that the sort covers the same kind of records as the rows
    // were made from.
    table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
    try {
        table->Sort(columns, direction);
    } catch (const std::invalid_argument&) {
        // A column list that is no list of numbers sorts nothing.
        return;
    }
    // Maps ids to rows once, which spares a search through the list for each record.
    std::unordered_map<std::int32_t, int> rowOfId;
    for (int row = 0; row < ItemCount(); ++row) {
        rowOfId.emplace(ItemRecordId(row), row);
    }
    // Counts records without a row too, so positions may have gaps: with sorted ids 7, 3, 9 and
    // rows only for 3 and 9, those rows get 1 and 2. Only the relative order matters.
    std::int32_t position = 0;
    for (const TJRecord* record : table->ResultSet()) {
        const auto found = rowOfId.find(record->Id());
        if (found != rowOfId.end()) {
            Model().Item(found->second).SortPosition = position;
        }
        ++position;
    }
    // Items without a record come first; equal positions keep their order.
    Model().SortItems([](const TListItem& a, const TListItem& b) {
        // Two items without a record compare as equal, since the result is false both ways, as a
        // sort's comparison must have it.
        if (!a.RowInfo || !b.RowInfo) {
            return !a.RowInfo && b.RowInfo;
        }
        return a.SortPosition < b.SortPosition;
    });
}

// The row is added even when the table does not hold the id; it then stays unfilled. The returned
// index holds only until rows are sorted, added or removed.
int TJDBListView::ShowRecordItem(std::int32_t id) {
    TJTable* table = Table();
    if (table == nullptr) {
        return -1;
    }
    TListItem item;
    item.RowInfo = TDBRowInfoClass{id};
    const int index = Model().AddItem(std::move(item));
    SelectOnly(index);
    if (TJRecord* record = table->FindById(id)) {
        ShowEntry(index, *record);
    }
    return index;
}

// Brings one row in line with its record. A deleted record loses its row if it has one, a known
// one is refilled, and one seen for the first time gets a row that becomes the only selection.
void TJDBListView::RecordChanged(TJTable& table, TJRecord& record) {
    const std::int32_t id = record.Id();
    BeginUpdate();
    const int item = IndexOfRecord(id);
    if (record.HasFlag(kRecordDeleted)) {
        if (item >= 0) {
            Model().DeleteItem(item);
        }
    } else if (item >= 0) {
        if (TJRecord* current = table.FindById(id)) {
            ShowEntry(item, *current);
        }
    } else {
        ShowRecordItem(id);
    }
    // A refilled row may belong elsewhere now, and a new one still needs its place.
    SortByColumns(sortColumns_, sortDirection_);
    EndUpdate();
}

void TJDBListView::AddRecordFrom(TJRecord* templateRecord) {
    if (locked_) {
        return;
    }
    if (TJTable* table = Table()) {
        AddRecordThroughEditor(*table, EditFormClass, this, templateRecord, true);
    }
}

void TJDBListView::EditSelected() {
    if (locked_) {
        return;
    }
    // The ids are taken once, so rows that move or change selection after a post do not alter
    // which records are edited. Cancelling one editor goes on to the next record.
    for (const std::int32_t id : SelectedRecordIds()) {
        // Looked up anew each round, because the table may have gone while the previous editor was
        // open.
        TJTable* table = Table();
        if (table == nullptr) {
            return;
        }
        EditRecordThroughEditor(*table, EditFormClass, this, id);
    }
}

void TJDBListView::DeleteSelected() {
    TJTable* table = Table();
    // Every selected record, taken by id before the list shrinks under the loop.
    const std::vector<std::int32_t> ids = SelectedRecordIds();
    if (locked_ || table == nullptr || ids.empty()) {
        return;
    }
    BeginUpdate();
    table->BeginUpdate();
    for (const std::int32_t id : ids) {
        // A record that left the table since the ids were taken is skipped.
        if (TJRecord* record = table->FindById(id)) {
            table->DeleteRecord(record);
        }
    }
    table->EndUpdate();
    // Packing follows the end of the table's update but stays inside the view's, so the row
    // changes of the whole deletion fall into one view update.
    table->Pack();
    EndUpdate();
}

bool TJDBListView::SortByHeader(const std::string& key, TJSortOrder direction) {
    return SortViewByHeader(headerSort_, *this, OnDBColumnClick, key, direction);
}

// WithSortMark takes off an old mark first, so repeated calls do not pile marks up.
void TJDBListView::SetColumnSortMark(int column, TJSortOrder direction) {
    SetColumnCaption(column, WithSortMark(ColumnCaption(column), direction));
}

void TJDBListView::ColumnHeaderClick(int column) {
    TCustomEnhListView::ColumnHeaderClick(column);
    // The column number as text is the key, such as "2", which the handler may replace with table
    // columns. kSortUnset leaves the direction to the toggle in THeaderSortState.
    SortByHeader(std::to_string(column), kSortUnset);
}

void TJDBListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        DeleteSelected();
    }
    TCustomEnhListView::keyPressEvent(event);
}

}  // namespace korvane
