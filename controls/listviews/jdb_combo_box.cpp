#include "controls/listviews/jdb_combo_box.h"

#include <QLineEdit>
#include <stdexcept>
#include <vector>

#include "foundation/records/jtable.h"

namespace korvane {

TJDBComboBox::TJDBComboBox(QWidget* parent)
    : QComboBox(parent),
      binding_([this](TJTable&, TJRecord&) { Reload(); }, [this](TJTable&) { Reload(); }) {}

void TJDBComboBox::SetJTableName(std::string name) {
    binding_.SetJTableName(std::move(name));
}

std::int32_t TJDBComboBox::EntryRecordId(int index) const {
    const QVariant id = itemData(index);
    return id.isValid() ? id.toInt() : kNoRecordId;
}

void TJDBComboBox::Reload() {
    const std::int32_t chosen = SelectedRecordId();
    int chosenIndex = -1;
    // What is typed into an editable box is the user's, not an entry: it stays as it is.
    const QString typed = isEditable() ? currentText() : QString();
    const int caret = isEditable() ? lineEdit()->cursorPosition() : 0;
    {
        clear();
        if (TJTable* table = binding_.FindTable()) {
            table->Select(kRecordNew | kRecordModified, kRecordDeleted, false);
            try {
                table->Sort(sortColumns_, sortDirection_);
            } catch (const std::invalid_argument&) {
                // A column list that is no list of numbers leaves the records in table order.
            }
            // Ids first: a handler that changes the table cannot pull the list away.
            std::vector<std::int32_t> ids;
            for (const TJRecord* record : table->ResultSet()) {
                ids.push_back(record->Id());
            }
            for (const std::int32_t id : ids) {
                TJRecord* record = table->FindById(id);
                if (record == nullptr) {
                    continue;
                }
                addItem(QString(), id);
                const int index = count() - 1;
                if (id == chosen) {
                    chosenIndex = index;
                }
                if (OnShowEntry) {
                    OnShowEntry(*this, index, *record);
                }
            }
        }
        setCurrentIndex(chosenIndex);
    }
    if (isEditable()) {
        if (currentText() != typed) {
            setEditText(typed);
        }
        lineEdit()->setCursorPosition(caret);
    }
}

void TJDBComboBox::SortByColumns(const std::string& columns, TJSortOrder direction) {
    sortColumns_ = columns;
    sortDirection_ = direction;
    Reload();
}

}  // namespace korvane
