// The process-wide register of record-store tables and the listeners that hear of their
// changes. Notifications are delivered synchronously, by message number, to every listener
// in registration order: JDB_RECORDCHANGED for one record, JDB_TABLECHANGED for a table.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/msg/message.h"

namespace korvane {

class TJRecord;
class TJTable;

inline constexpr std::uint32_t JDB_RECORDCHANGED = 7704;
inline constexpr std::uint32_t JDB_TABLECHANGED = 7705;

// A notification travels as a message of the message layer: wParam the record (0 for a
// table notification), lParam the table.
using TJDBMessage = platform::Message;

inline TJRecord* JDBRecord(const TJDBMessage& message) {
    return reinterpret_cast<TJRecord*>(message.wParam);
}
inline TJTable* JDBTable(const TJDBMessage& message) {
    return reinterpret_cast<TJTable*>(message.lParam);
}

// An object that hears record-store notifications. It handles the message numbers it knows
// and ignores every other.
class TJDBListenerTarget {
  public:
    virtual void DispatchDbMessage(const TJDBMessage& message) = 0;

  protected:
    ~TJDBListenerTarget() = default;
};

class TJDatabase {
  public:
    // Adds the table unless a table of the same non-empty name is registered already.
    void RegisterTable(TJTable* table);
    void UnregisterTable(TJTable* table);
    // The first registered table whose TableName equals Name (case-sensitive), or nullptr.
    TJTable* FindTable(std::string_view name) const;

    void AddListener(TJDBListenerTarget* listener);
    void RemoveListener(TJDBListenerTarget* listener);

    void RecordChanged(TJTable* table, TJRecord* record);
    void TableChanged(TJTable* table);

    // Long loads and saves call this every 50 records: it handles the messages that wait for
    // the calling thread's message loop, so that the user interface stays alive. Without a
    // loop on the thread it does nothing.
    static void PumpMessages();

    std::size_t TableCount() const;
    std::size_t ListenerCount() const;

  private:
    void Deliver(const TJDBMessage& message);

    mutable std::mutex mutex_;
    std::vector<TJTable*> tables_;
    std::vector<TJDBListenerTarget*> listeners_;
};

// The one database of the process, created on first use and alive until exit.
TJDatabase& JDatabase();

}  // namespace korvane
