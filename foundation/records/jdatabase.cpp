#include "foundation/records/jdatabase.h"

#include <algorithm>

#include "foundation/records/jtable.h"
#include "platform/base/never_destroyed.h"
#include "platform/msg/message_loop.h"

namespace korvane {

void TJDatabase::RegisterTable(TJTable* table) {
    std::lock_guard lock(mutex_);
    const auto& name = table->TableName();
    const bool taken = !name.empty() && std::any_of(tables_.begin(), tables_.end(), [&](auto* t) {
        return t->TableName() == name;
    });
    if (!taken && std::find(tables_.begin(), tables_.end(), table) == tables_.end()) {
        tables_.push_back(table);
    }
}

void TJDatabase::UnregisterTable(TJTable* table) {
    std::lock_guard lock(mutex_);
    std::erase(tables_, table);
}

TJTable* TJDatabase::FindTable(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(tables_.begin(), tables_.end(),
                                 [&](auto* t) { return t->TableName() == name; });
    return it == tables_.end() ? nullptr : *it;
}

void TJDatabase::AddListener(TJDBListenerTarget* listener) {
    std::lock_guard lock(mutex_);
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

void TJDatabase::RemoveListener(TJDBListenerTarget* listener) {
    std::lock_guard lock(mutex_);
    std::erase(listeners_, listener);
}

void TJDatabase::PumpMessages() {
    if (auto* loop = platform::MessageLoop::current()) {
        loop->processMessages();
    }
}

std::size_t TJDatabase::TableCount() const {
    std::lock_guard lock(mutex_);
    return tables_.size();
}

std::size_t TJDatabase::ListenerCount() const {
    std::lock_guard lock(mutex_);
    return listeners_.size();
}

void TJDatabase::RecordChanged(TJTable* table, TJRecord* record) {
    Deliver(TJDBMessage{JDB_RECORDCHANGED, reinterpret_cast<platform::WParam>(record),
                        reinterpret_cast<platform::LParam>(table)});
}

void TJDatabase::TableChanged(TJTable* table) {
    Deliver(TJDBMessage{JDB_TABLECHANGED, 0, reinterpret_cast<platform::LParam>(table)});
}

// A listener may add or remove listeners (itself included) while it handles a message: the
// delivery walks a snapshot and skips every listener that has left in the meantime, and one
// that joined hears from the next notification on.
void TJDatabase::Deliver(const TJDBMessage& message) {
    std::vector<TJDBListenerTarget*> snapshot;
    {
        std::lock_guard lock(mutex_);
        snapshot = listeners_;
    }
    for (auto* listener : snapshot) {
        {
            std::lock_guard lock(mutex_);
            if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
                continue;
            }
        }
        listener->DispatchDbMessage(message);
    }
}

// Never destroyed: tables and listeners that go while the process ends still leave it.
TJDatabase& JDatabase() {
    static NeverDestroyed<TJDatabase> database;
    return database.get();
}

}  // namespace korvane
