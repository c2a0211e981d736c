/*
 * Sends the forwarding entries of a table to the network and writes the answers back into them.
 * ExecuteAwsEntries moves an entry to a pending state and stores the request's handle;
 * ApplyForwardingAnswer later finds the entry by that state and handle and makes it confirmed or
 * failed. A query runs apart from this: TForwardingQuery sends the interrogations and counts them,
 * and AppendInterrogationAnswer turns each reported forwarding into a new record.
 */
#include "app/lists/forwarding_requests.h"

#include <algorithm>
#include <set>

#include "capi/call_forwarding.h"
#include "foundation/comma_items.h"
#include "foundation/records/call_forwarding_records.h"

namespace korvane {
namespace {

constexpr std::size_t kNumberDigits = 25;
constexpr std::size_t kResult = TJAwsData::kTaskResultOffset;

// A failed or confirmed activation counts too, so sending such an entry again repeats the
// activation instead of deactivating it.
bool activationState(std::uint8_t state) {
    return state == jasActivateError || state == jasDoActivate || state == jasActivateConfirmed;
}

// The live entries of the table, in its order.
std::vector<TJAwsData*> liveEntries(TJAwsTable& table) {
    table.Select(kRecordNew | kRecordModified, kRecordDeleted, false);
    // The pointers are copied out, so callers that post records do not walk the table's own result
    // set while doing so.
    std::vector<TJAwsData*> entries;
    for (TJRecord* record : table.ResultSet()) {
        entries.push_back(static_cast<TJAwsData*>(record));
    }
    return entries;
}

}  // namespace

void StoreAnswer(TJAwsData& entry, const TCapiSupplServiceRecord& answer) {
    // Clearing first drops the result of an earlier answer: when this one has no extended result,
    // the byte at kResult stays 0 and StoredTaskResult reports none. Two-byte values are stored
    // low byte first, so a Function of 0x0102 becomes 0x02, 0x01.
    entry.StatusBytes.fill(0);
    entry.StatusBytes[0] = static_cast<std::uint8_t>(answer.Function);
    entry.StatusBytes[1] = static_cast<std::uint8_t>(answer.Function >> 8);
    entry.SetInfo(answer.Info);
    entry.SetRequestHandle(answer.Handle);
    const TSupplExtendedResult& result = answer.Extended;
    if (result.Present) {
        entry.StatusBytes[kResult] = 1;
        entry.StatusBytes[kResult + 1] = result.Kind;
        entry.StatusBytes[kResult + 2] = static_cast<std::uint8_t>(result.Code);
        entry.StatusBytes[kResult + 3] = static_cast<std::uint8_t>(result.Code >> 8);
        entry.StatusBytes[kResult + 4] = result.ProblemType;
    }
}

TSupplExtendedResult StoredTaskResult(const TJAwsData& entry) {
    TSupplExtendedResult result;
    result.Present = entry.StatusBytes[kResult] != 0;
    if (result.Present) {
        result.Kind = entry.StatusBytes[kResult + 1];
        // Reverses the byte order of StoreAnswer: 0x34 followed by 0x12 gives 0x1234.
        result.Code = static_cast<std::uint16_t>(entry.StatusBytes[kResult + 2] |
                                                 entry.StatusBytes[kResult + 3] << 8);
        result.ProblemType = entry.StatusBytes[kResult + 4];
    }
    return result;
}

std::string AnswerErrorText(const TCapiCF& engine, const TJAwsData& entry) {
    const TSupplExtendedResult result = StoredTaskResult(entry);
    // The extended result takes precedence; the general info code is put into words only when the
    // answer carried none.
    return result.Present ? ResultText(result) : engine.GetInfoText(entry.Info());
}

void ExecuteAwsEntries(TCapiCF& engine, TJAwsTable& table, std::initializer_list<int> states) {
    const std::set<int> wanted(states);
    // One request at a time: the network answers each before the next goes out.
    engine.MaxOutstanding = 1;
    std::vector<TJAwsData*> sent;
    for (TJAwsData* entry : liveEntries(table)) {
        const std::uint32_t line = engine.FindFreeLineOfType(kLineController);
        // The line is looked up anew for each entry. When none is free, the entry is passed over
        // with its state unchanged and is not posted.
        if (line == 0 || wanted.count(entry->AwsState) == 0) {
            continue;
        }
        std::uint32_t handle = 0;
        const bool activate = activationState(entry->AwsState);
        const bool accepted =
            activate ? engine.CFActivate(line, handle, 0, entry->ServedNumber,
                                         entry->ForwardedToNumber, entry->ForwardedToSubaddress,
                                         entry->BasicService, entry->ForwardingType)
                     : engine.CFDeactivate(line, handle, 0, entry->ServedNumber,
                                           entry->BasicService, entry->ForwardingType);
        if (accepted) {
            entry->SetRequestHandle(handle);
            entry->AwsState = activate ? jasActivatePending : jasDeactivatePending;
        } else {
            // A refused request has no answer to wait for, so the entry goes straight to the error
            // state of its direction.
            entry->AwsState = activate ? jasActivateError : jasDeactivateError;
        }
        sent.push_back(entry);
    }
    for (TJAwsData* entry : sent) {
        table.PostRecord(entry);
    }
}

void ApplyForwardingAnswer(TJAwsTable& table, const TCapiSupplServiceRecord& answer,
                           bool activation) {
    const std::uint8_t awaiting = activation ? jasActivatePending : jasDeactivatePending;
    std::vector<TJAwsData*> answered;
    for (TJAwsData* entry : liveEntries(table)) {
        // Both must match: a handle alone does not count once the entry has left the pending
        // state, and an activation's answer cannot settle a deactivation.
        if (entry->AwsState == awaiting && entry->RequestHandle() == answer.Handle) {
            answered.push_back(entry);
        }
    }
    for (TJAwsData* entry : answered) {
        StoreAnswer(*entry, answer);
        const bool failed = answer.Info != 0;
        entry->AwsState = activation ? (failed ? jasActivateError : jasActivateConfirmed)
                                     : (failed ? jasDeactivateError : jasDeactivateConfirmed);
        table.PostRecord(entry);
    }
}

void AppendInterrogationAnswer(TJAwsTable& query, const TCapiSupplServiceRecord& answer) {
    // The reported count is capped at the size of the entry array, so the loop stays inside it; a
    // count of 0 appends nothing.
    const std::size_t count =
        std::min<std::size_t>(answer.InterrogateCount, answer.InterrogateEntries.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TCapiInterrogateEntry& forwarding = answer.InterrogateEntries[i];
        auto& entry = static_cast<TJAwsData&>(*query.Append());
        // Every record made from one answer carries that answer's info and handle; the fields
        // below come from the single forwarding.
        StoreAnswer(entry, answer);
        entry.ForwardingType = forwarding.Procedure;
        entry.BasicService = forwarding.BasicService;
        entry.ServedNumber = forwarding.ServedUserNumber;
        entry.ForwardedToNumber = forwarding.ForwardedToNumber;
        entry.ForwardedToSubaddress = forwarding.ForwardedToSubaddress;
        entry.AwsState = jasActivateConfirmed;
        query.PostCurrent();
    }
}

// Sends one request for each combination of number, service and forwarding procedure. Two numbers
// without `detailed` make 2 x 1 x 3 = 6 requests, all with service 0; with it, the factor 1
// becomes the number of detailed services. A number is cut to its first 25 characters.
void TForwardingQuery::Start(const std::string& msnList, bool detailed) {
    const std::vector<std::uint16_t> services =
        detailed ? std::vector<std::uint16_t>(std::begin(kDetailedQueryServices),
                                              std::end(kDetailedQueryServices))
                 : std::vector<std::uint16_t>{0};
    for (const std::string& item : commaSeparatedItems(msnList)) {
        const std::string msn = item.substr(0, kNumberDigits);
        for (const std::uint16_t service : services) {
            for (const std::uint16_t procedure :
                 {kForwardUnconditional, kForwardOnBusy, kForwardOnNoReply}) {
                // Counted before it goes out: its answer may come before the send returns.
                setPending(pending_ + 1);
                if (!send_(msn, service, procedure)) {
                    // A request that was not sent gets no answer, so its count is taken back here.
                    setPending(pending_ - 1);
                }
            }
        }
    }
}

void TForwardingQuery::setPending(int count) {
    // The floor of 0 keeps a surplus decrement from making the count negative, which would hide
    // later requests. The callback runs on each call, even when the count stays the same.
    pending_ = std::max(count, 0);
    if (OnPendingChanged) {
        OnPendingChanged(pending_);
    }
}

}  // namespace korvane
