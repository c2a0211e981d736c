/*
 * Shows the records of one table as the rows of a virtual list. Reload takes the table's records
 * through sorting, the text filter and the form's own filter. It then stores the outcome in two
 * parallel vectors, one of record pointers and one of their ids, both indexed by row. Painting
 * asks for cells by row and reads the pointers, while selection, focus and the edit and delete
 * actions go by id, so that they survive a rebuild. Sorted and filtered results are cached between
 * reloads, and a notice from the table drops both caches.
 */
#include "controls/listviews/jdb_dfs_list_view.h"

#include <QItemSelection>
#include <QKeyEvent>
#include <algorithm>
#include <stdexcept>

#include "foundation/records/jtable.h"
#include "foundation/records/record_filter.h"
#include "foundation/text.h"

namespace korvane {

TJDbDFSListView::TJDbDFSListView(QWidget* parent)
    : TCustomExtListView(parent),
      binding_([this](TJTable&, TJRecord&) { TableNoticed(); },
               [this](TJTable&) { TableNoticed(); }) {
    // From here on the view holds only a row count; cell contents come from VMGetItemInfo.
    SetVirtualMode(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void TJDbDFSListView::SetJTableName(std::string name) {
    binding_.SetJTableName(std::move(name));
}

void TJDbDFSListView::HookPopupMenu(QMenu* menu) {
    HookViewPopup(popup_, *this, menu);
}

// Entry 0 needs no selection; the others depend on the number of selected rows. A locked view
// refuses them all.
bool TJDbDFSListView::ActionEnabled(int index) const {
    if (locked_) {
        return false;
    }
    return index == 0 || ViewMayChangeSelection(*this, SelectedCount());
}

// Reads the ids kept beside the rows and touches no record, so Reload can call it after the table
// has changed. Rows beyond the current result are skipped.
std::vector<std::int32_t> TJDbDFSListView::SelectedIds() const {
    std::vector<std::int32_t> ids;
    for (const int row : SelectedItems()) {
        if (row < static_cast<int>(resultIds_.size())) {
            ids.push_back(resultIds_[static_cast<std::size_t>(row)]);
        }
    }
    return ids;
}

// The sorted snapshot is checked by comparing record pointers, which cannot show that a field
// inside a record changed. Both caches are therefore dropped before the reload.
void TJDbDFSListView::TableNoticed() {
    snapshot_.valid = false;
    lastFilter_.valid = false;
    Reload();
}

const std::vector<TJRecord*>& TJDbDFSListView::SortedRecords(TJTable& table) {
    table.Select(kRecordNew | kRecordModified, kRecordDeleted, false);
    // The snapshot is reused only if columns, direction and the freshly selected records, in table
    // order, all match.
    if (snapshot_.valid && snapshot_.columns == sortColumns_ &&
        snapshot_.direction == sortDirection_ && snapshot_.selected == table.ResultSet()) {
        return snapshot_.sorted;
    }
    // Must be taken before Sort, which reorders the same result set; a copy taken afterwards would
    // not match the next fresh selection.
    snapshot_.selected = table.ResultSet();
    // The kept records are in the old sort order, so they cannot serve as a starting point any
    // more.
    lastFilter_.valid = false;
    try {
        table.Sort(sortColumns_, sortDirection_);
    } catch (const std::invalid_argument&) {
        // A column list that is no list of numbers leaves the records in table order.
    }
    snapshot_.sorted = table.ResultSet();
    snapshot_.columns = sortColumns_;
    snapshot_.direction = sortDirection_;
    snapshot_.valid = true;
    return snapshot_.sorted;
}

// When the new text contains the previous one, as "ban" contains "an", only the records kept last
// time are searched. This relies on TextFiltered dropping for a longer text whatever it dropped
// for a part of it.
std::vector<TJRecord*> TJDbDFSListView::FilteredRecords(const std::vector<TJRecord*>& sorted) {
    const bool narrows =
        lastFilter_.valid && snapshot_.valid && cp1252ContainsText(filterText_, lastFilter_.text);
    std::vector<TJRecord*> kept = TextFiltered(narrows ? lastFilter_.kept : sorted, filterText_);
    lastFilter_.text = filterText_;
    // Stored before the form's filter runs, so records the form removes are still there for the
    // next narrowing.
    lastFilter_.kept = kept;
    lastFilter_.valid = snapshot_.valid;
    return kept;
}

void TJDbDFSListView::Reload() {
    // Selection and focus are noted as ids first, because the row numbers lose their meaning once
    // resultIds_ is rebuilt.
    const std::vector<std::int32_t> selectedIds = SelectedIds();
    const int focusedRow = FocusedItem();
    const std::int32_t focusedId =
        focusedRow >= 0 && focusedRow < static_cast<int>(resultIds_.size())
            ? resultIds_[static_cast<std::size_t>(focusedRow)]
            : kNoRecordId;
    std::vector<TJRecord*> shown;
    if (TJTable* table = Table()) {
        const std::vector<TJRecord*>& sorted = SortedRecords(*table);
        // A copy: the form's filter works on it, never on the table's own result set.
        shown = filterText_.empty() ? sorted : FilteredRecords(sorted);
        DoUserFilterResultSet(table->RecordClass(), shown);
        // The form's filter may blank an entry instead of erasing it; the loop below dereferences
        // every pointer.
        shown.erase(std::remove(shown.begin(), shown.end(), nullptr), shown.end());
    }
    resultSet_ = std::move(shown);
    // The index refers to rows of the old result; LocateText builds it again when needed.
    letterIndex_.Clear();
    resultIds_.clear();
    resultIds_.reserve(resultSet_.size());
    for (const TJRecord* record : resultSet_) {
        resultIds_.push_back(record->Id());
    }
    // The count is set after both vectors are filled, so a row asked for from now on finds its
    // record.
    SetItemCountEx(static_cast<int>(resultSet_.size()), 0);
    RestoreSelection(std::unordered_set<std::int32_t>(selectedIds.begin(), selectedIds.end()),
                     focusedId);
}

// Selects neighbouring rows as one range instead of one by one. With row ids 5, 7, 9, 4 and 7 and
// 9 wanted, a range opens at row 1 and row 3 closes it as 1 to 2. Ids that are no longer shown are
// dropped.
void TJDbDFSListView::RestoreSelection(const std::unordered_set<std::int32_t>& ids,
                                       std::int32_t focusedId) {
    if (ids.empty() && focusedId == kNoRecordId) {
        return;
    }
    QItemSelection selection;
    int rangeStart = -1;
    const int lastColumn = std::max(0, ColumnCount() - 1);
    auto closeRange = [&](int end) {
        if (rangeStart >= 0) {
            selection.select(Model().index(rangeStart, 0), Model().index(end, lastColumn));
            rangeStart = -1;
        }
    };
    int focusedRow = -1;
    for (int row = 0; row < static_cast<int>(resultIds_.size()); ++row) {
        const std::int32_t id = resultIds_[static_cast<std::size_t>(row)];
        if (id == focusedId) {
            focusedRow = row;
        }
        if (ids.count(id) != 0) {
            if (rangeStart < 0) {
                rangeStart = row;
            }
        } else {
            closeRange(row - 1);
        }
    }
    // Closes a run that reaches the last row, which no later row has ended.
    closeRange(static_cast<int>(resultIds_.size()) - 1);
    if (focusedRow >= 0) {
        // NoUpdate moves the focus without touching the selection, which the next call replaces as
        // a whole.
        selectionModel()->setCurrentIndex(Model().index(focusedRow, 0),
                                          QItemSelectionModel::NoUpdate);
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TJDbDFSListView::DoUserFilterResultSet(const TJRecordClass& recordClass,
                                            std::vector<TJRecord*>& list) {
    if (OnJDbUserFilterResultSet) {
        OnJDbUserFilterResultSet(*this, recordClass, list);
    }
}

void TJDbDFSListView::SortByColumns(const std::string& columns, TJSortOrder direction) {
    sortColumns_ = columns;
    sortDirection_ = direction;
    Reload();
}

// Only stores the text; the rows change with the next Reload.
void TJDbDFSListView::SetFilterText(const std::string& text) {
    filterText_ = text;
}

// A single character is looked up in the letter index, built on first use; longer text, or a
// failed build, searches for the first prefix match. Without a hit, selection and focus stay as
// they were.
bool TJDbDFSListView::LocateText(const std::string& text) {
    std::optional<std::size_t> row;
    if (text.size() == 1 && (letterIndex_.Built() || letterIndex_.Build(resultSet_))) {
        row = letterIndex_.Find(text.front());
    } else if (TJRecord* hit = FirstPrefixMatch(resultSet_, text)) {
        row = static_cast<std::size_t>(std::find(resultSet_.begin(), resultSet_.end(), hit) -
                                       resultSet_.begin());
    }
    if (!row) {
        return false;
    }
    ClearSelection();
    SelectItem(static_cast<int>(*row));
    FocusItem(static_cast<int>(*row));
    return true;
}

void TJDbDFSListView::AddRecordFrom(TJRecord* templateRecord) {
    if (TJTable* table = Table()) {
        if (AddRecordThroughEditor(*table, EditFormClass, this, templateRecord, !locked_) !=
            kNoRecordId) {
            UserChanged();
        }
    }
}

void TJDbDFSListView::UserChanged() {
    if (OnUserChange) {
        OnUserChange(*this);
    }
}

// Returns whether something changed and leaves OnUserChange to the caller. A null record is
// accepted, as RunOnSelected passes one for an id that has vanished.
bool TJDbDFSListView::EditRecord(TJRecord* record) {
    TJTable* table = Table();
    if (locked_ || record == nullptr || table == nullptr || record->HasFlag(kRecordTransient)) {
        return false;
    }
    return EditRecordThroughEditor(*table, EditFormClass, this, record->Id());
}

bool TJDbDFSListView::DeleteRecord(TJRecord* record) {
    TJTable* table = Table();
    if (locked_ || record == nullptr || table == nullptr || record->HasFlag(kRecordTransient)) {
        return false;
    }
    table->DeleteRecord(record);
    table->Pack();
    return true;
}

void TJDbDFSListView::RunOnSelected(bool (TJDbDFSListView::*action)(TJRecord*)) {
    TJTable* table = Table();
    if (table == nullptr) {
        return;
    }
    // By id: an editor that runs meanwhile may let other writers change the table.
    const std::vector<std::int32_t> ids = SelectedIds();
    bool changed = false;
    {
        TJUpdateBracket bracket(*table);
        for (const std::int32_t id : ids) {
            // The action stands first on purpose: with changed in front, the short circuit would
            // skip every record after the first success.
            changed = (this->*action)(table->FindById(id)) || changed;
        }
    }
    // Reported once for the whole selection, after the update bracket has closed.
    if (changed) {
        UserChanged();
    }
}

void TJDbDFSListView::EditSelected() {
    RunOnSelected(&TJDbDFSListView::EditRecord);
}

void TJDbDFSListView::DeleteSelected() {
    RunOnSelected(&TJDbDFSListView::DeleteRecord);
}

void TJDbDFSListView::GetSelectedRecords(std::vector<TJRecord*>& list) const {
    list.clear();
    for (const int row : SelectedItems()) {
        if (row < static_cast<int>(resultSet_.size())) {
            list.push_back(resultSet_[static_cast<std::size_t>(row)]);
        }
    }
}

int TJDbDFSListView::SelectedRecordCount() const {
    std::vector<TJRecord*> list;
    GetSelectedRecords(list);
    return static_cast<int>(list.size());
}

TJRecord* TJDbDFSListView::FirstSelectedRecord() const {
    std::vector<TJRecord*> list;
    GetSelectedRecords(list);
    return list.empty() ? nullptr : list.front();
}

// In a single-selection mode only the focus moves, to the first row.
void TJDbDFSListView::SelectAll() {
    if (selectionMode() == QAbstractItemView::ExtendedSelection ||
        selectionMode() == QAbstractItemView::MultiSelection) {
        selectAll();
    }
    if (ItemCount() > 0) {
        SetFocusedItem(0);
    }
}

void TJDbDFSListView::ClearSelection() {
    ClearSelectedItems();
    SetFocusedItem(-1);
}

void TJDbDFSListView::SelectItem(int index) {
    if (index < 0 || index >= ItemCount()) {
        return;
    }
    SetItemSelected(index, true);
    EnsureItemVisible(index, false);
}

void TJDbDFSListView::FocusItem(int index) {
    if (index < 0 || index >= ItemCount()) {
        return;
    }
    SetFocusedItem(index);
    EnsureItemVisible(index, false);
}

void TJDbDFSListView::EnsureItemVisible(int index, bool partialOk) {
    // Qt scrolls a row fully into view in either case.
    static_cast<void>(partialOk);
    scrollTo(Model().index(index, 0), QAbstractItemView::EnsureVisible);
}

// Fills only the parts named in Mask that have a handler and leaves the rest of info as passed in.
// The base is not called, so OnVMGetItemInfo does not fire for this view.
void TJDbDFSListView::VMGetItemInfo(int item, int subItem, TLVCellInfo& info) {
    if (item < 0 || item >= static_cast<int>(resultSet_.size())) {
        return;
    }
    TJRecord& record = *resultSet_[static_cast<std::size_t>(item)];
    if ((info.Mask & lvifText) != 0 && OnVMJDbGetItemText) {
        OnVMJDbGetItemText(*this, item, subItem, record, info.Text);
    }
    if ((info.Mask & lvifImage) != 0 && OnVMJDbGetItemImage) {
        OnVMJDbGetItemImage(*this, item, subItem, record, info.Image);
    }
    if ((info.Mask & lvifParam) != 0 && OnVMJDbGetItemlParam) {
        OnVMJDbGetItemlParam(*this, item, subItem, record, info.Param);
    }
    if ((info.Mask & lvifState) != 0 && OnVMJDbGetItemState) {
        OnVMJDbGetItemState(*this, item, subItem, record, info.State);
    }
    if ((info.Mask & lvifIndent) != 0 && OnVMJDbGetItemIndent) {
        OnVMJDbGetItemIndent(*this, item, subItem, record, info.Indent);
    }
}

bool TJDbDFSListView::SortByHeader(const std::string& key, TJSortOrder direction) {
    return SortViewByHeader(headerSort_, *this, OnDBColumnClick, key, direction);
}

void TJDbDFSListView::SetColumnSortMark(int column, TJSortOrder direction) {
    // The caption changes, the width stays.
    const int width = ColumnWidth(column);
    SetColumnCaption(column, WithSortMark(ColumnCaption(column), direction));
    SetColumnWidth(column, width);
}

void TJDbDFSListView::ColumnHeaderClick(int column) {
    TCustomExtListView::ColumnHeaderClick(column);
    // The key is the column index as text: column 2 gives "2".
    SortByHeader(std::to_string(column), kSortUnset);
}

void TJDbDFSListView::keyPressEvent(QKeyEvent* event) {
    // In a locked view DeleteRecord refuses each record, so the key deletes nothing. The event
    // goes on to the base either way.
    if (event->key() == Qt::Key_Delete) {
        DeleteSelected();
    }
    TCustomExtListView::keyPressEvent(event);
}

}  // namespace korvane
