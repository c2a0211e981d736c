// The network's answers to forwarding requests reach only the entries that await them, and
// the query counts each interrogation before it goes out.
#include "app/lists/forwarding_requests.h"

#include <gtest/gtest.h>

#include "foundation/records/call_forwarding_records.h"

namespace korvane::test {
namespace {

// Tests the forwarding logic without window or network. Answers are built by hand and applied to
// entries or tables, which shows when an entry changes its state and what it keeps of the answer.
// The query gets a function in place of the real sender, which records each request or plays the
// engine's reply. Its count of open requests goes up before a send and down with an answer or a
// refusal.
struct AnswerCase {
    const char* what;
    std::uint8_t state;
    // The handle the entry carries; the answer in the loop has 7 throughout, so 8 stands for a
    // request it does not belong to.
    std::uint32_t handle;
    bool activationAnswer;
    std::uint16_t info;
    std::uint8_t expected;
};

TEST(ForwardingAnswers, ReachOnlyTheEntriesThatAwaitThem) {
    const AnswerCase cases[] = {
        {"activation confirmed", jasActivatePending, 7, true, 0, jasActivateConfirmed},
        {"activation refused", jasActivatePending, 7, true, 0x3606, jasActivateError},
        {"deactivation confirmed", jasDeactivatePending, 7, false, 0, jasDeactivateConfirmed},
        {"deactivation refused", jasDeactivatePending, 7, false, 0x362E, jasDeactivateError},
        {"another request's answer", jasActivatePending, 8, true, 0, jasActivatePending},
        // Handles begin again at every start: an old entry may carry the handle of a new
        // request.
        {"an entry confirmed long ago", jasActivateConfirmed, 7, true, 0x3606,
         jasActivateConfirmed},
        {"an entry that failed long ago", jasDeactivateError, 7, false, 0, jasDeactivateError},
        {"an entry still to be sent", jasDoActivate, 7, true, 0, jasDoActivate},
        {"a deactivation awaited, an activation's answer", jasDeactivatePending, 7, true, 0,
         jasDeactivatePending},
    };
    for (const AnswerCase& c : cases) {
        // A fresh table for each case, so no entry of an earlier case can pick up the answer.
        TJAwsTable table;
        auto& entry = static_cast<TJAwsData&>(*table.Append());
        entry.AwsState = c.state;
        entry.SetRequestHandle(c.handle);
        table.PostCurrent();
        TCapiSupplServiceRecord answer;
        answer.Handle = 7;
        answer.Info = c.info;
        // An entry changes only if its handle matches and it is pending in the direction of the
        // answer. Info then decides: with handle 7 and a pending activation, 0 leads to confirmed
        // and 0x3606 to error.
        ApplyForwardingAnswer(table, answer, c.activationAnswer);
        EXPECT_EQ(entry.AwsState, c.expected) << c.what;
        if (entry.AwsState != c.state) {
            EXPECT_EQ(entry.Info(), c.info) << c.what;
        }
    }
}

TEST(ForwardingAnswers, KeepTheTaskResultForTheMessage) {
    // The entry belongs to no table; storing an answer needs only the record itself.
    TJAwsData entry;
    TCapiSupplServiceRecord answer;
    answer.Info = 0x3606;
    answer.Handle = 0x1234;
    answer.Extended = {true, 2, 6, 0};
    StoreAnswer(entry, answer);
    EXPECT_EQ(entry.Info(), 0x3606);
    EXPECT_EQ(entry.RequestHandle(), 0x1234u);
    const TSupplExtendedResult kept = StoredTaskResult(entry);
    EXPECT_TRUE(kept.Present);
    EXPECT_EQ(kept.Kind, 2);
    EXPECT_EQ(kept.Code, 6);
    // An answer without a result must also clear the kept one, or the message would go on showing
    // an old error.
    StoreAnswer(entry, TCapiSupplServiceRecord{});
    EXPECT_FALSE(StoredTaskResult(entry).Present);
}

TEST(ForwardingAnswers, AnInterrogationListsEachForwardingConfirmed) {
    TJAwsTable query;
    TCapiSupplServiceRecord answer;
    // The count tells how many of the entries are valid, so it has to agree with the ones filled
    // in below.
    answer.InterrogateCount = 2;
    answer.InterrogateEntries[0].Procedure = kForwardOnBusy;
    answer.InterrogateEntries[0].BasicService = 1;
    answer.InterrogateEntries[0].ServedUserNumber.Digits = "5551";
    answer.InterrogateEntries[0].ForwardedToNumber.Digits = "0301234";
    answer.InterrogateEntries[1].ServedUserNumber.Digits = "5552";
    AppendInterrogationAnswer(query, answer);
    ASSERT_EQ(query.RecordCount(), 2u);
    const auto& first = static_cast<const TJAwsData&>(query.GetRecord(0));
    EXPECT_EQ(first.ForwardingType, kForwardOnBusy);
    EXPECT_EQ(first.BasicService, 1);
    EXPECT_EQ(first.ServedNumber.Digits, "5551");
    EXPECT_EQ(first.ForwardedToNumber.Digits, "0301234");
    // The network lists only what is in force, so a row starts as confirmed without any request of
    // its own.
    EXPECT_EQ(first.AwsState, jasActivateConfirmed);
}

struct Sent {
    std::string msn;
    std::uint16_t service;
    std::uint16_t procedure;
};

TEST(ForwardingQuery, SendsThreeRequestsPerNumberAndServiceAndCountsThem) {
    struct QueryCase {
        const char* text;
        bool detailed;
        std::size_t requests;
    };
    // Blanks around a number are dropped and empty parts between commas are skipped, so a trailing
    // comma adds nothing. A detailed query asks for 16 services: 1 number x 16 x 3 procedures
    // makes 48.
    const QueryCase cases[] = {{"", false, 0},
                               {" , ", false, 0},
                               {"5551", false, 3},
                               {"5551,5552", false, 6},
                               {" 5551 , 5552 ,", false, 6},
                               {"5551", true, 48}};
    for (const QueryCase& c : cases) {
        std::vector<Sent> sent;
        TForwardingQuery query(
            [&](const std::string& msn, std::uint16_t service, std::uint16_t procedure) {
                sent.push_back({msn, service, procedure});
                return true;
            });
        query.Start(c.text, c.detailed);
        EXPECT_EQ(sent.size(), c.requests) << c.text;
        // The sender accepts everything and no answer arrives, so each request sent is still open.
        EXPECT_EQ(query.Pending(), static_cast<int>(c.requests)) << c.text;
    }
}

TEST(ForwardingQuery, AsksForEveryProcedureOfEachNumber) {
    std::vector<Sent> sent;
    TForwardingQuery query(
        [&](const std::string& msn, std::uint16_t service, std::uint16_t procedure) {
            sent.push_back({msn, service, procedure});
            return true;
        });
    query.Start("5551, 01234567890123456789012345678", false);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].msn, "5551");
    EXPECT_EQ(sent[0].service, 0);
    EXPECT_EQ(sent[0].procedure, kForwardUnconditional);
    EXPECT_EQ(sent[1].procedure, kForwardOnBusy);
    EXPECT_EQ(sent[2].procedure, kForwardOnNoReply);
    // The typed number has 29 digits and is cut to its first 25. Being at index 3, it also shows
    // that all procedures of one number go out before the next number begins.
    EXPECT_EQ(sent[3].msn, "0123456789012345678901234");  // 25 characters
}

TEST(ForwardingQuery, AnAnswerDuringItsSendIsCountedAndARefusalIsNot) {
    // The sender has to reach the query it is itself passed to, so it goes through a pointer that
    // is set once the query exists and before Start.
    TForwardingQuery* running = nullptr;
    int sends = 0;
    TForwardingQuery query([&](const std::string&, std::uint16_t, std::uint16_t) {
        ++sends;
        if (sends == 2) {
            return false;  // the engine refuses the second request
        }
        // The request must be counted by now. Were it counted only after the send, this answer
        // would find nothing to take off and the count would stay at 1.
        running->Answered();  // the answer comes before the send returns
        return true;
    });
    running = &query;
    std::vector<int> counts;
    query.OnPendingChanged = [&](int pending) { counts.push_back(pending); };
    query.Start("5551", false);
    EXPECT_EQ(sends, 3);
    // The count runs 1 and 0 for the answered first request, 1 and 0 for the refused second and 1
    // and 0 for the third.
    EXPECT_EQ(query.Pending(), 0);
    query.Answered();  // a late answer of someone else's request
    // The count stops at zero; at -1 the next query would appear finished one answer too early.
    EXPECT_EQ(query.Pending(), 0);
    EXPECT_EQ(counts.back(), 0);
}

}  // namespace
}  // namespace korvane::test
