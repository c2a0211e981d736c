// TJDbFrmEditRecord: the base of every modal record editor. The list view that opens it
// says which table and record it serves and whether the record was appended for it; the
// editor reads the record into its controls when shown and writes them back on OK. It never
// posts, deletes or packs: the list view does, by the editor's result.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/records/jtable.h"

namespace korvane {

class TJDbFrmEditRecord : public QDialog {
  public:
    explicit TJDbFrmEditRecord(QWidget* owner = nullptr) : QDialog(owner) {}

    TJTable* Table = nullptr;
    bool NewRecord = false;
    // For a new record: the record whose values it starts from, or none.
    TJRecord* TemplateRecord = nullptr;
    // The record the editor serves. It is also the table's current record when the editor
    // opens, but the editor keeps to this one even when another writer moves the current
    // position while it is open.
    std::int32_t RecordId = kNoRecordId;

    // The record the editor serves, or nullptr when it has left the table meanwhile.
    TJRecord* Record() const { return Table != nullptr ? Table->FindById(RecordId) : nullptr; }
};

// How a view makes its editor (the class of editor it opens); empty for none.
using TEditFormClass = std::function<std::unique_ptr<TJDbFrmEditRecord>(QWidget* owner)>;

// Opens an editor of the class for one record of the table and runs it modally; true when it
// closed with OK. False at once without a class.
bool RunRecordEditor(const TEditFormClass& editFormClass, QWidget* owner, TJTable& table,
                     std::int32_t recordId, bool newRecord, TJRecord* templateRecord);

// Appends a record and runs the editor on it (not when openEditor is false); posts it on OK,
// else discards it; packs in every case. Returns the id of the posted record, or
// kNoRecordId.
std::int32_t AddRecordThroughEditor(TJTable& table, const TEditFormClass& editFormClass,
                                    QWidget* owner, TJRecord* templateRecord, bool openEditor);

// Runs the editor on an existing record and posts that record on OK. False when the record
// cannot be located or the editor is cancelled.
bool EditRecordThroughEditor(TJTable& table, const TEditFormClass& editFormClass, QWidget* owner,
                             std::int32_t recordId);

}  // namespace korvane
