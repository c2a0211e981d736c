/*
 * Keeps the latest message-waiting state for each distinct set of three party numbers. Add looks
 * for the matching entry, appends one if none fits, has update rewrite it and then reports its
 * index through OnChange. Entries are held by pointer, so a reference from Get survives later
 * calls of Add, but not Clear.
 */
#include "capi/mwi_journal.h"

#include <stdexcept>
#include <string>

namespace korvane {

namespace {

void update(TMWIJournalRecord& entry, const TCapiMWIIndication& mwi) {
    entry.FirstNumber = mwi.FirstNumber;
    entry.SecondNumber = mwi.SecondNumber;
    entry.ThirdNumber = mwi.ThirdNumber;
    entry.MessageCount = mwi.CountPresent ? mwi.NumberOfMessages : 0;
    // An indication without a time leaves the earlier time in place, whereas a missing count has
    // just reset MessageCount to 0.
    if (mwi.TimePresent) {
        entry.Time = mwi.Time;
    }
    if (mwi.StatusPresent) {
        // Status 0: messages added; 1: messages removed.
        entry.State = mwi.Status == 0 ? 1 : 0;
        // A count only refines added messages: status 0 with a count gives state 2, status 1 with
        // a count stays at 0.
        if (entry.State == 1 && mwi.CountPresent) {
            entry.State = 2;
        }
    } else {
        entry.State = mwi.CountPresent ? 2 : 0;
    }
    entry.Changed = true;
}

}  // namespace

void TClassifiedMWIJournal::Clear() {
    entries_.clear();
    if (OnChange) {
        OnChange(this, -1);
    }
}

const TMWIJournalRecord& TClassifiedMWIJournal::Get(int index) const {
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("MWI journal has no entry " + std::to_string(index) + " (it has " +
                                std::to_string(Count()) + ")");
    }
    return *entries_[static_cast<size_t>(index)];
}

int TClassifiedMWIJournal::Add(const TCapiMWIIndication& indication) {
    int index = 0;
    for (; index < Count(); ++index) {
        const TMWIJournalRecord& e = *entries_[static_cast<size_t>(index)];
        if (e.FirstNumber == indication.FirstNumber && e.SecondNumber == indication.SecondNumber &&
            e.ThirdNumber == indication.ThirdNumber) {
            break;
        }
    }
    if (index == Count()) {
        entries_.push_back(std::make_unique<TMWIJournalRecord>());
    }
    update(*entries_[static_cast<size_t>(index)], indication);
    if (OnChange) {
        OnChange(this, index);
    }
    return index;
}

}  // namespace korvane
