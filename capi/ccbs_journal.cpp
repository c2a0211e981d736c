/*
 * Holds the offers as individually allocated records in a vector and announces changes through
 * OnChange. AddRecord appends a blank record without announcing it, so listeners first hear of it
 * when the caller moves it on with SetState or SetRecallState. These two also drive the recall's
 * line through the setLineState_ callback, and SetState destroys the record once it reaches a
 * final state. Pointers from the find methods hold only until that removal or Clear.
 */
#include "capi/ccbs_journal.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {

// Indexed by the numeric state, so the order must follow TCCBSCCNRState.
constexpr std::array<std::string_view, 9> kStateNames = {
    "ccsIdle",          "ccsError",  "ccsRequestPossible",     "ccsRequested",
    "ccsRequestFailed", "ccsActive", "ccsRequestDeactivating", "ccsRequestDeactivated",
    "ccsRequestErased"};
constexpr std::array<std::string_view, 5> kRecallStateNames = {
    "cccallIdle", "cccallRemoteUserFree", "cccallRejected", "cccallCallInit", "cccallInitFailed"};

}  // namespace

TCCBSCCNRJournal::TCCBSCCNRJournal(
    std::function<void(std::uint32_t line, std::uint8_t state)> setLineState)
    : setLineState_(std::move(setLineState)) {}

void TCCBSCCNRJournal::changed(int index) {
    if (OnChange) {
        OnChange(*this, index);
    }
}

void TCCBSCCNRJournal::Clear() {
    records_.clear();
    changed(-1);
}

void TCCBSCCNRJournal::remove(TCCBSCCNRRecord& record) {
    std::erase_if(records_, [&](const auto& r) { return r.get() == &record; });
}

void TCCBSCCNRJournal::SetState(TCCBSCCNRRecord& record, std::uint8_t state) {
    // The network's answer may come before the request's confirmation: the record goes from
    // an offer to active at once.
    if ((state == ccsRequested || state == ccsActive) && record.Requested == 0) {
        record.Requested = NowDateTime();
    }
    record.State = state;
    switch (state) {
        case ccsRequestDeactivated:
        case ccsRequestErased:
            // Only a recall still standing on a line has to be ended there. This must come before
            // the removal below, because Line is read from the record.
            if (record.RecallState == cccallRemoteUserFree && record.Line != 0 && setLineState_) {
                setLineState_(record.Line, 1);
            }
            [[fallthrough]];
        case ccsIdle:
        case ccsError:
        case ccsRequestFailed:
            // The record is destroyed here and its index no longer exists, so listeners get -1
            // instead of a position.
            remove(record);
            changed(-1);
            return;
        default:
            changed(IndexOf(record));
    }
}

void TCCBSCCNRJournal::SetRecallState(TCCBSCCNRRecord& record, std::uint8_t state) {
    record.RecallState = state;
    // The line changes state before listeners are told, so they already find the incoming call on
    // it.
    if (state == cccallRemoteUserFree && record.Line != 0 && setLineState_) {
        setLineState_(record.Line, 2);
    }
    changed(IndexOf(record));
}

std::uint16_t TCCBSCCNRJournal::NextId() {
    // Ids run from 1 to 65534, then 0, then 1 again; 65535 is never given out.
    idCounter_ = (idCounter_ + 1) % 65535;
    return static_cast<std::uint16_t>(idCounter_);
}

TCCBSCCNRRecord& TCCBSCCNRJournal::AddRecord() {
    auto record = std::make_unique<TCCBSCCNRRecord>();
    record->Journal = this;
    record->Id = NextId();
    record->Created = NowDateTime();
    records_.push_back(std::move(record));
    // The reference points at the heap object, not the vector slot, so it survives later growth of
    // the vector.
    return *records_.back();
}

TCCBSCCNRRecord* TCCBSCCNRJournal::GetRecord(int index) {
    return index >= 0 && index < Count() ? records_[static_cast<std::size_t>(index)].get()
                                         : nullptr;
}

int TCCBSCCNRJournal::IndexOf(const TCCBSCCNRRecord& record) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].get() == &record) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TCCBSCCNRRecord* TCCBSCCNRJournal::find(std::uint32_t value,
                                        std::uint32_t TCCBSCCNRRecord::*field) {
    // Without this test the unknown value 0xFFFFFF would match a real 0xFFFF, since only the low
    // 16 bits are compared below. By the same comparison 0x10005 finds a record holding 5.
    if (value == kCCBSUnknown) {
        return nullptr;
    }
    for (auto& r : records_) {
        const std::uint32_t held = (*r).*field;
        if (held != kCCBSUnknown && (held & 0xFFFF) == (value & 0xFFFF)) {
            return r.get();
        }
    }
    return nullptr;
}

TCCBSCCNRRecord* TCCBSCCNRJournal::FindByLinkage(std::uint32_t callLinkageId) {
    return find(callLinkageId, &TCCBSCCNRRecord::CallLinkageId);
}

TCCBSCCNRRecord* TCCBSCCNRJournal::FindByReference(std::uint32_t reference) {
    return find(reference, &TCCBSCCNRRecord::Reference);
}

TCCBSCCNRRecord* TCCBSCCNRJournal::FindById(std::uint32_t id) {
    for (auto& r : records_) {
        if (r->Id == (id & 0xFFFF)) {
            return r.get();
        }
    }
    return nullptr;
}

std::string_view TCCBSCCNRJournal::StateName(std::uint8_t state) {
    return state < kStateNames.size() ? kStateNames[state] : std::string_view{};
}

std::string_view TCCBSCCNRJournal::RecallStateName(std::uint8_t state) {
    return state < kRecallStateNames.size() ? kRecallStateNames[state] : std::string_view{};
}

}  // namespace korvane
