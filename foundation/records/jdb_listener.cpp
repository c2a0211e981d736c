/*
 * Joins the database's listener list for its own lifetime and passes on changes of the table whose
 * name it holds.
 */
#include "foundation/records/jdb_listener.h"

#include "foundation/records/jtable.h"

namespace korvane {

TJDBListener::TJDBListener(TComponent* owner) : TComponent(owner) {
    JDatabase().AddListener(this);
}

TJDBListener::~TJDBListener() {
    JDatabase().RemoveListener(this);
}

void TJDBListener::SetJTableName(std::string name) {
    jTableName_ = std::move(name);
    ResolveTable();
}

TJTable* TJDBListener::Table() const {
    return JDatabase().FindTable(jTableName_);
}

void TJDBListener::DispatchDbMessage(const TJDBMessage& message) {
    if (message.Msg != JDB_RECORDCHANGED && message.Msg != JDB_TABLECHANGED) {
        return;
    }
    const TJTable* table = JDBTable(message);
    // Matching by name at each message lets a table made later be heard without binding again.
    if (table == nullptr || table->TableName() != jTableName_ || !OnDbChange) {
        return;
    }
    // A copy: the handler may replace the event while it runs.
    const auto handler = OnDbChange;
    lastChangedRecord_ = message.Msg == JDB_RECORDCHANGED ? JDBRecord(message) : nullptr;
    // The destructor clears the pointer even when the handler throws, so the record is visible
    // only during the call.
    struct Reset {
        TJRecord*& rec;
        ~Reset() { rec = nullptr; }
    } reset{lastChangedRecord_};
    handler(*this);
}

}  // namespace korvane
