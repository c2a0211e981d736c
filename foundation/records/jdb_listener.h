// A listener bound to one table by name: it turns the record store's notifications for that
// table into its OnDbChange event.
#pragma once

#include <functional>
#include <string>

#include "foundation/component.h"
#include "foundation/records/jdatabase.h"

namespace korvane {

class TJDBListener : public TComponent, public TJDBListenerTarget {
  public:
    explicit TJDBListener(TComponent* owner = nullptr);
    ~TJDBListener();

    const std::string& JTableName() const { return jTableName_; }
    // Stores the name and looks the table up (ResolveTable).
    void SetJTableName(std::string name);
    // Whether a table of the listener's name is registered now.
    bool ResolveTable() const { return Table() != nullptr; }
    // The registered table of the listener's name, looked up afresh so that it never refers
    // to a table that has gone.
    TJTable* Table() const;

    // The changed record while OnDbChange runs for a record notification, else nullptr.
    TJRecord* LastChangedRecord() const { return lastChangedRecord_; }

    std::function<void(TJDBListener& sender)> OnDbChange;

    // Matches tables by name, so it hears every table of that name.
    void DispatchDbMessage(const TJDBMessage& message) override;

  private:
    std::string jTableName_;
    TJRecord* lastChangedRecord_ = nullptr;
};

}  // namespace korvane
