// TJDBComboBox: a combo box whose entries are the visible records of one table of the record
// store, one entry per record, the text written by the form in OnShowEntry. Any change of
// the table rebuilds the list; the chosen record stays chosen (found again by its id), and
// the text typed into an editable box stays with its caret.
#pragma once

#include <QComboBox>
#include <functional>
#include <string>

#include "controls/listviews/jdb_view_support.h"

namespace korvane {

class TJDBComboBox : public QComboBox {
  public:
    explicit TJDBComboBox(QWidget* parent = nullptr);

    const std::string& JTableName() const { return binding_.JTableName(); }
    void SetJTableName(std::string name);

    std::function<void(TJDBComboBox&, int index, TJRecord& record)> OnShowEntry;

    bool FindTable() const { return binding_.FindTable() != nullptr; }
    void Reload();
    void SortByColumns(const std::string& columns, TJSortOrder direction);
    // The id of the record of an entry (kNoRecordId for none), and of the chosen entry.
    std::int32_t EntryRecordId(int index) const;
    std::int32_t SelectedRecordId() const { return EntryRecordId(currentIndex()); }

  private:
    TJDbTableBinding binding_;
    std::string sortColumns_ = "-1";
    TJSortOrder sortDirection_ = kSortUnset;
};

}  // namespace korvane
