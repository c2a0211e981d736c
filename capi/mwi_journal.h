// The message-waiting journal: one entry per distinct set of the three party numbers of
// the network's MWI indications, updated by each new indication.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "capi/coding/facility.h"

namespace korvane {

struct TMWIJournalRecord {
    // 0 no messages (removed, or no status given), 1 messages added without a count,
    // 2 messages with a count.
    uint8_t State = 0;
    TCapiPartyNumber FirstNumber;
    TCapiPartyNumber SecondNumber;
    TCapiPartyNumber ThirdNumber;
    bool Changed = false;
    uint32_t MessageCount = 0;
    TDateTime Time = 0;  // of the last indication that carried one
};

class TClassifiedMWIJournal {
  public:
    // (Sender, index of the entry that changed; -1 after Clear).
    using TChangeEvent = std::function<void(TClassifiedMWIJournal* sender, int index)>;

    void Clear();
    int Count() const { return static_cast<int>(entries_.size()); }
    // Throws std::out_of_range for an index outside 0..Count()-1.
    const TMWIJournalRecord& Get(int index) const;
    // Updates the entry with the indication's three numbers (appending one when there is
    // none) and returns its index.
    int Add(const TCapiMWIIndication& indication);

    TChangeEvent OnChange;

  private:
    std::vector<std::unique_ptr<TMWIJournalRecord>> entries_;
};

}  // namespace korvane
