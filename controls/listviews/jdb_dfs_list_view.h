// TJDbDFSListView: one table of the record store in a virtual list view. The view keeps its
// own result set (the table's visible records, sorted, narrowed by a text filter and then by
// the form's filter event) and asks the form for each visible cell as it paints, so that
// lists of 100,000 records cost only what is on the screen. Any change of its table
// rebuilds the result set; the selection follows the records by id.
#pragma once

#include <unordered_set>

#include "controls/listviews/ext_list_view.h"
#include "controls/listviews/jdb_frm_edit_record.h"
#include "controls/listviews/jdb_view_support.h"
#include "foundation/records/jrecord.h"
#include "foundation/records/record_filter.h"

namespace korvane {

class TJDbDFSListView : public TCustomExtListView {
  public:
    explicit TJDbDFSListView(QWidget* parent = nullptr);

    const std::string& JTableName() const { return binding_.JTableName(); }
    void SetJTableName(std::string name);

    // The parts of a cell, each asked only when painting needs it.
    std::function<void(TJDbDFSListView&, int item, int subItem, TJRecord& record, QString& text)>
        OnVMJDbGetItemText;
    std::function<void(TJDbDFSListView&, int item, int subItem, TJRecord& record, int& image)>
        OnVMJDbGetItemImage;
    std::function<void(TJDbDFSListView&, int item, int subItem, TJRecord& record, int& param)>
        OnVMJDbGetItemlParam;
    std::function<void(TJDbDFSListView&, int item, int subItem, TJRecord& record, int& state)>
        OnVMJDbGetItemState;
    std::function<void(TJDbDFSListView&, int item, int subItem, TJRecord& record, int& indent)>
        OnVMJDbGetItemIndent;
    TDBColumnClickEvent OnDBColumnClick;
    // Takes out of the list what the form does not want shown (set entries to nullptr or
    // remove them).
    std::function<void(TJDbDFSListView&, const TJRecordClass&, std::vector<TJRecord*>& list)>
        OnJDbUserFilterResultSet;
    std::function<void(TJDbDFSListView&)> OnUpdateButtonMenu;
    // The view has changed its table for the user: a record added or edited through the
    // editor, records deleted (the Delete key, the popup, the forms' buttons). The forms save
    // what the user cannot make again.
    std::function<void(TJDbDFSListView&)> OnUserChange;

    TEditFormClass EditFormClass;
    // While locked the view adds, edits and deletes nothing.
    bool Locked() const { return locked_; }
    void SetLocked(bool locked) { locked_ = locked; }
    TJDbPopupEntries& Popup() { return popup_; }
    void HookPopupMenu(QMenu* menu);
    bool ActionEnabled(int index) const;

    bool FindTable() const { return binding_.FindTable() != nullptr; }
    TJTable* Table() const { return binding_.FindTable(); }
    void Reload();
    void SortByColumns(const std::string& columns, TJSortOrder direction);
    const std::string& SortColumns() const { return sortColumns_; }
    TJSortOrder SortDirection() const { return sortDirection_; }
    // Stored; takes effect at the next Reload.
    virtual void SetFilterText(const std::string& text);
    const std::string& FilterText() const { return filterText_; }
    // Selects and focuses the first record whose MatchPrefix accepts the text. False, with
    // selection and focus left as they were, when none does. One letter at a time (as the
    // lists window types ahead) is found through an index of the shown records' first
    // letters, made at the first such search after the list changed.
    bool LocateText(const std::string& text);

    void AddRecord() { AddRecordFrom(nullptr); }
    void AddRecordFrom(TJRecord* templateRecord);
    // Refused (false) while locked, for none, for a transient record or one that cannot be
    // located; else the editor runs and the record is posted on OK.
    bool EditRecord(TJRecord* record);
    bool DeleteRecord(TJRecord* record);
    void EditSelected();
    void DeleteSelected();

    const std::vector<TJRecord*>& ResultSet() const { return resultSet_; }
    void GetSelectedRecords(std::vector<TJRecord*>& list) const;
    int SelectedRecordCount() const;
    TJRecord* FirstSelectedRecord() const;
    void SelectAll();
    void ClearSelection();
    void SelectItem(int index);
    void FocusItem(int index);
    void EnsureItemVisible(int index, bool partialOk);

    bool SortByHeader(const std::string& key, TJSortOrder direction);
    // The last header sort a handler accepted (the forms keep it in their settings).
    const std::string& HeaderSortKey() const { return headerSort_.Key; }
    TJSortOrder HeaderSortDirection() const { return headerSort_.Direction; }
    void SetColumnSortMark(int column, TJSortOrder direction);
    void ColumnHeaderClick(int column) override;

  protected:
    virtual void DoUserFilterResultSet(const TJRecordClass& recordClass,
                                       std::vector<TJRecord*>& list);
    void VMGetItemInfo(int item, int subItem, TLVCellInfo& info) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::vector<std::int32_t> SelectedIds() const;
    void RunOnSelected(bool (TJDbDFSListView::*action)(TJRecord*));
    void UserChanged();
    void RestoreSelection(const std::unordered_set<std::int32_t>& ids, std::int32_t focusedId);

    // The table's visible records in table order as last selected, and in the last sort's
    // order: a reload that finds the same records (nothing changed; only the filter text did)
    // takes the sorted list again instead of sorting 100,000 records once more. A notice of
    // the table drops them.
    struct SortedSnapshot {
        bool valid = false;
        std::string columns;
        TJSortOrder direction = kSortUnset;
        std::vector<TJRecord*> selected;
        std::vector<TJRecord*> sorted;
    };
    // The records of the last text filter: while the sorted records stay the same, a text
    // that holds the last one (the user typed on) narrows them instead of all the records.
    struct LastFilter {
        bool valid = false;
        std::string text;
        std::vector<TJRecord*> kept;
    };
    // The visible records of the table, sorted.
    const std::vector<TJRecord*>& SortedRecords(TJTable& table);
    // The sorted records that the filter text accepts.
    std::vector<TJRecord*> FilteredRecords(const std::vector<TJRecord*>& sorted);
    void TableNoticed();

    TJDbTableBinding binding_;
    SortedSnapshot snapshot_;
    TFirstLetterIndex letterIndex_;
    LastFilter lastFilter_;
    std::vector<TJRecord*> resultSet_;
    // The ids of resultSet_, row for row: the selection is read through them, so that it is
    // found again even after the records behind the rows have gone.
    std::vector<std::int32_t> resultIds_;
    std::string filterText_;
    std::string sortColumns_ = "-1";
    TJSortOrder sortDirection_ = kSortUnset;
    THeaderSortState headerSort_;
    TJDbPopupEntries popup_;
    bool locked_ = false;
};

}  // namespace korvane
