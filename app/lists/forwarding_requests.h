// The requests behind the call-forwarding page: an entry's activation or deactivation sent
// through the engine, the network's answers kept in the entry's status bytes with their
// texts, and the interrogation of the network with the count of answers still awaited.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "capi/coding/facility.h"

namespace korvane {

class TCapiCF;
class TJAwsData;
class TJAwsTable;

// The answer's head in an entry's status bytes: its function, info value, handle and the
// task's result (whose first byte is 0 when there is none).
void StoreAnswer(TJAwsData& entry, const TCapiSupplServiceRecord& answer);
TSupplExtendedResult StoredTaskResult(const TJAwsData& entry);
// What went wrong with the last answer: the task's result when there is one, else the text of
// the info value.
std::string AnswerErrorText(const TCapiCF& engine, const TJAwsData& entry);

// Sends the request of every live entry whose state is one of `states`, in the table's order,
// on the first idle controller line: an activation for the states 2, 4 and 8, a deactivation
// for 3, 5 and 9. A sent request waits for its answer (6, 7), a refused one is an error (2,
// 3); an entry is left as it is when no controller line is free. The entries sent are posted
// after the loop.
void ExecuteAwsEntries(TCapiCF& engine, TJAwsTable& table, std::initializer_list<int> states);

// The network's answer to an activation (or a deactivation): the entries that await the
// answer of this handle take it and are confirmed, or failed when its info value is not 0.
// Entries of older requests that happen to carry the same handle are left alone.
void ApplyForwardingAnswer(TJAwsTable& table, const TCapiSupplServiceRecord& answer,
                           bool activation);

// The answer to an interrogation: one confirmed entry per forwarding it lists.
void AppendInterrogationAnswer(TJAwsTable& query, const TCapiSupplServiceRecord& answer);

// The basic services a detailed interrogation asks for, in their order.
inline constexpr std::uint16_t kDetailedQueryServices[] = {2, 3, 32, 33, 34, 35, 36, 1,
                                                           4, 5, 37, 38, 39, 40, 41, 42};

// The interrogation of the network for some own numbers: three requests (unconditional,
// busy, no reply) per number and service, and the number of answers still awaited.
class TForwardingQuery {
  public:
    // Sends one interrogation; false when the engine refused it.
    using Send =
        std::function<bool(const std::string& msn, std::uint16_t service, std::uint16_t procedure)>;
    explicit TForwardingQuery(Send send) : send_(std::move(send)) {}

    // The numbers separated by commas (blanks around them ignored, empty items skipped), each
    // cut to 25 characters; the fast query asks for every service at once, the detailed one
    // for each of the services above.
    void Start(const std::string& msnList, bool detailed);
    // An answer arrived (or a request will not be answered).
    void Answered() { setPending(pending_ - 1); }
    int Pending() const { return pending_; }
    // Each change of the count.
    std::function<void(int pending)> OnPendingChanged;

  private:
    void setPending(int count);

    Send send_;
    int pending_ = 0;
};

}  // namespace korvane
