// TJDBListView: a report list view bound by JTableName to one table of the record store, one
// item per visible record (the form fills it in OnShowEntry), kept current by the store's
// change notices, sorted by a header click that the form turns into table columns, with add,
// edit and delete through a popup menu, the Delete key and public operations. Items carry
// their record's id and find the record by it; no record pointer is held across calls. A
// locked view only shows its records: nothing is added, edited or deleted through it.
#pragma once

#include <set>

#include "controls/listviews/enh_list_view.h"
#include "controls/listviews/jdb_frm_edit_record.h"
#include "controls/listviews/jdb_view_support.h"

namespace korvane {

class TJDBListView : public TCustomEnhListView {
  public:
    explicit TJDBListView(QWidget* parent = nullptr);

    const std::string& JTableName() const { return binding_.JTableName(); }
    void SetJTableName(std::string name);

    std::function<void(TJDBListView&, TListItem& item, TJRecord& record)> OnShowEntry;
    TDBColumnClickEvent OnDBColumnClick;
    std::function<void(TJDBListView&)> OnUpdateButtonMenu;

    TEditFormClass EditFormClass;
    // The popup entries the view drives: add, edit, delete.
    TJDbPopupEntries& Popup() { return popup_; }
    void HookPopupMenu(QMenu* menu);
    bool ActionEnabled(int index) const;
    bool Locked() const { return locked_; }
    void SetLocked(bool locked) { locked_ = locked; }

    bool FindTable() const { return binding_.FindTable() != nullptr; }
    TJTable* Table() const { return binding_.FindTable(); }
    void Reload();
    void SortByColumns(const std::string& columns, TJSortOrder direction);
    const std::string& SortColumns() const { return sortColumns_; }
    void AddRecord() { AddRecordFrom(nullptr); }
    void AddRecordFrom(TJRecord* templateRecord);
    void EditSelected();
    void DeleteSelected();
    // Adds an item for a record id and makes it the only selected item; -1 without a table.
    int ShowRecordItem(std::int32_t id);
    bool SortByHeader(const std::string& key, TJSortOrder direction);
    void SetColumnSortMark(int column, TJSortOrder direction);

    // The item showing a record, or -1.
    int IndexOfRecord(std::int32_t id) const;
    std::int32_t ItemRecordId(int item) const;
    std::vector<std::int32_t> SelectedRecordIds() const;

    void ColumnHeaderClick(int column) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void RecordChanged(TJTable& table, TJRecord& record);
    void ShowEntry(int item, TJRecord& record);
    void SelectRecords(const std::set<std::int32_t>& ids, std::int32_t focusedId);

    TJDbTableBinding binding_;
    std::string sortColumns_;
    TJSortOrder sortDirection_ = kSortUnset;
    THeaderSortState headerSort_;
    TJDbPopupEntries popup_;
    bool locked_ = false;
};

}  // namespace korvane
