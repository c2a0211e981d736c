// The process-wide register of record-store tables and the listeners that hear of their
// changes. Notifications are delivered synchronously, by message number, to every listener
// in registration order: JDB_RECORDCHANGED for one record, JDB_TABLECHANGED for a table.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

namespace korvane {

class TJRecord;
class TJTable;

inline constexpr std::uint32_t JDB_RECORDCHANGED = 7704;
inline constexpr std::uint32_t JDB_TABLECHANGED = 7705;

// The message record of a notification: WParam the record (0 for a table notification),
// LParam the table; Result starts at 0.
struct TJDBMessage {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::uintptr_t LParam = 0;
    std::intptr_t Result = 0;

    TJRecord* Record() const { return reinterpret_cast<TJRecord*>(WParam); }
    TJTable* Table() const { return reinterpret_cast<TJTable*>(LParam); }
};

// An object that hears record-store notifications. It handles the message numbers it knows
// and ignores every other.
class TJDBListenerTarget {
  public:
    virtual void DispatchDbMessage(TJDBMessage& message) = 0;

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

    // Long loads and saves call the pump every 50 records so that the application can handle
    // pending messages; the program sets it to its message loop's pump. None by default.
    void SetMessagePump(std::function<void()> pump);
    void PumpMessages();

    std::size_t TableCount() const;
    std::size_t ListenerCount() const;

  private:
    void Deliver(TJDBMessage message);

    mutable std::mutex mutex_;
    std::vector<TJTable*> tables_;
    std::vector<TJDBListenerTarget*> listeners_;
    std::function<void()> pump_;
};

// The one database of the process, created on first use and alive until exit.
TJDatabase& JDatabase();

}  // namespace korvane
