/*
 * Runs the modal editor on one record and lets its result decide the record's fate. An accepted
 * record is posted; a freshly appended one is otherwise deleted again. The record is carried by id
 * across the editor's run and looked up afterwards, because the table can change while the editor
 * is open.
 */
#include "controls/listviews/jdb_frm_edit_record.h"

namespace korvane {

bool RunRecordEditor(const TEditFormClass& editFormClass, QWidget* owner, TJTable& table,
                     std::int32_t recordId, bool newRecord, TJRecord* templateRecord) {
    if (!editFormClass) {
        return false;
    }
    std::unique_ptr<TJDbFrmEditRecord> editor = editFormClass(owner);
    if (!editor) {
        return false;
    }
    editor->Table = &table;
    editor->NewRecord = newRecord;
    editor->TemplateRecord = templateRecord;
    editor->RecordId = recordId;
    return editor->exec() == QDialog::Accepted;
}

std::int32_t AddRecordThroughEditor(TJTable& table, const TEditFormClass& editFormClass,
                                    QWidget* owner, TJRecord* templateRecord, bool openEditor) {
    const std::int32_t id = AppendedId(table.Append());
    if (id == kNoRecordId) {
        table.Pack();
        return kNoRecordId;
    }
    const bool ok =
        openEditor && RunRecordEditor(editFormClass, owner, table, id, true, templateRecord);
    // The appended record, not whatever is current after the editor ran.
    TJRecord* record = table.FindById(id);
    std::int32_t posted = kNoRecordId;
    if (record != nullptr) {
        if (ok) {
            table.PostRecord(record);
            posted = id;
        } else {
            // Reached on cancel, without an editor, or when openEditor is false, so no half-made
            // record stays behind.
            table.DeleteRecord(record);
        }
    }
    table.Pack();
    return posted;
}

bool EditRecordThroughEditor(TJTable& table, const TEditFormClass& editFormClass, QWidget* owner,
                             std::int32_t recordId) {
    TJRecord* record = table.FindById(recordId);
    // Locate comes before the editor so that the record is the current one when it opens.
    if (record == nullptr || !table.Locate(*record)) {
        return false;
    }
    if (!RunRecordEditor(editFormClass, owner, table, recordId, false, nullptr)) {
        return false;
    }
    // The earlier pointer may be stale by now; a record that has gone gives false even after OK.
    record = table.FindById(recordId);
    if (record == nullptr) {
        return false;
    }
    table.PostRecord(record);
    return true;
}

}  // namespace korvane
