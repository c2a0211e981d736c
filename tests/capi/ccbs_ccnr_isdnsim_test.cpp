// CCBS and CCNR end to end: the engine against the simulated network through the real
// libcapi20. A call finds its party busy (or rings unanswered), the network's offer becomes a
// journal record, the user activates it, the party is freed, the recall rings on an idle line
// and answering it connects the party; deactivation, refusals, error results and silence.
#include <gtest/gtest.h>

#include <algorithm>

#include "capi/capi_instance.h"
#include "capi/ccbs_ccnr.h"
#include "capi/script.h"
#include "tests/capi/engine_fixture.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

const char* const kCcbsCcnrIsdnsimNetwork = R"(
[network]
no-answer = 60000
completion-recall-time = 60000

[controller 1]
channels = 2
msn = 5551
options = internal supplementary-services
services = hold ccbs ccnr

[party 102]
script = busy
[party 103]
script = alert; wait 100000
[party 104]
script = busy

[caller friend]
from = 5550123
to = 5551
script = wait 100000
)";

class CcbsPhone : public TCapiCCBSCCNR {
  public:
    using TCapiCCBSCCNR::TCapiCCBSCCNR;

    std::vector<std::string> traces;
    std::vector<int> journalChanges;
    std::uint32_t offeredLine = 0;

    bool TraceWanted() const override { return true; }
    void DoTrace(const std::string& text) override { traces.push_back(text); }
    bool traced(const std::string& text) const {
        return std::find(traces.begin(), traces.end(), text) != traces.end();
    }
    void DoCCBSCCNRJournalChanged(int index) override { journalChanges.push_back(index); }
    void DoCanAcceptCall(TCapiLine& line, bool& accept) override {
        accept = true;
        offeredLine = line.LineNumber;
    }
};

// A telephone whose answering machine is on: it notes each line for which the machine was
// asked whether to run its script.
class MachinePhone : public TCapiScript {
  public:
    using TCapiScript::TCapiScript;

    std::vector<std::uint32_t> asked;
    std::vector<std::string> traces;
    bool acceptCalls = true;  // false: the user takes no call now (a recall neither)

    bool TraceWanted() const override { return true; }
    void DoTrace(const std::string& text) override { traces.push_back(text); }
    void DoCanAcceptCall(TCapiLine&, bool& accept) override { accept = acceptCalls; }
    bool GetScriptParams(std::uint32_t line, bool& run, std::string&) override {
        asked.push_back(line);
        run = false;
        return false;
    }
};

class CCBSCCNRIsdnsimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<isdnsim::test::SimProcess>(kCcbsCcnrIsdnsimNetwork, true);
        ASSERT_TRUE(phone.Register(2, 7, 2048)) << phone.ErrorCode();
        line1 = phone.GetCallLine(1);
        ASSERT_NE(line1, 0u);
        // Requests that belong to no call go out on the controller's own line.
        controllerLine = phone.GetControllerLine(1);
    }
    void TearDown() override {
        phone.Release();
        sim_.reset();
    }
    void pumpUntil(const std::function<bool()>& ready, const std::string& what) {
        ASSERT_TRUE(pumpLoopUntil(loop, ready, 15000)) << what;
    }
    // Dials `party` on line 1 and waits until the call has ended and the network's offer is
    // in the journal; the offered record.
    TCCBSCCNRRecord* offerAfterBusy(const std::string& party) {
        setCallNumbers(phone.GetLine(line1), party);
        EXPECT_TRUE(phone.MakeCall(line1, 1)) << phone.ErrorCode();
        pumpUntil([&] { return phone.Journal().Count() == 1 && phone.GetLineState(line1) == 0; },
                  "the offer after a busy call");
        return phone.Journal().GetRecord(0);
    }
    // Activates the record and waits until the network's result makes it active.
    void activate(TCCBSCCNRRecord& record) {
        const std::uint16_t id = record.Id;
        ASSERT_TRUE(phone.ActivateCCBSCCNR(controllerLine, record.CallLinkageId))
            << phone.ErrorCode();
        pumpUntil(
            [&] {
                const TCCBSCCNRRecord* r = phone.Journal().FindById(id);
                return r != nullptr && r->State == ccsActive;
            },
            "the activation's result");
    }
    // Frees the party and waits for the recall; the recall line.
    std::uint32_t recallFrom(const std::string& party, const TCCBSCCNRRecord& record) {
        const std::uint16_t id = record.Id;
        EXPECT_EQ(sim_->ok("free " + party).rfind("ok recall ", 0), 0u);
        std::uint32_t recall = 0;
        pumpUntil(
            [&] {
                const TCCBSCCNRRecord* r = phone.Journal().FindById(id);
                recall = r != nullptr ? r->RecallLine() : 0;
                return recall != 0 && phone.GetLineState(recall) == 2;
            },
            "the recall on an idle line");
        return recall;
    }
    // Answers the recall and waits until the line is connected to the party.
    void answerRecall(std::uint32_t recall, const std::string& party) {
        EXPECT_TRUE(phone.RecallFlag(recall));
        EXPECT_EQ(phone.GetLine(recall).CallingNumber.Digits, party)
            << "the recall shows the party that became free";
        ASSERT_TRUE(phone.AnswerCall(recall, 0, 0)) << phone.ErrorCode();
        pumpUntil([&] { return phone.GetLineState(recall) == 5; },
                  "the recall connected to the party");
        pumpUntil([&] { return phone.Journal().Count() == 0; },
                  "the network erasing the request it completed");
    }

    platform::MessageLoop loop;
    std::unique_ptr<isdnsim::test::SimProcess> sim_;
    TCapiInstance<CcbsPhone> phone;
    std::uint32_t line1 = 0;
    std::uint32_t controllerLine = 0;
};

TEST_F(CCBSCCNRIsdnsimTest, CcbsAfterBusyRecallsTheFreedPartyAndConnects) {
    TCCBSCCNRRecord* record = offerAfterBusy("102");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Kind, 0) << "a busy party offers CCBS";
    EXPECT_EQ(record->State, ccsRequestPossible);
    EXPECT_NE(record->CallLinkageId, kCCBSUnknown);
    EXPECT_EQ(record->CalledNumber.Digits, "102");
    activate(*record);
    EXPECT_NE(record->Reference, kCCBSUnknown);
    EXPECT_EQ(sim_->command("completion").front().rfind("request ", 0), 0u);

    const std::uint32_t recall = recallFrom("102", *record);
    EXPECT_EQ(record->RecallState, cccallRemoteUserFree);
    answerRecall(recall, "102");
    // The network placed the CCBS call to the party, which answered.
    sim_->ok("wait 2 state=active");
    ASSERT_TRUE(phone.HangUp(recall, 0));
    pumpUntil([&] { return phone.GetLineState(recall) == 0; }, "the end of the recall call");
    EXPECT_FALSE(phone.RecallFlag(recall));
}

TEST_F(CCBSCCNRIsdnsimTest, CcnrAfterNoReplyRecallsThePartyThatCameBack) {
    setCallNumbers(phone.GetLine(line1), "103");
    ASSERT_TRUE(phone.MakeCall(line1, 1)) << phone.ErrorCode();
    sim_->ok("wait 1 state=alerting");
    // The caller gives up while the party rings.
    ASSERT_TRUE(phone.HangUp(line1, 0));
    pumpUntil([&] { return phone.Journal().Count() == 1 && phone.GetLineState(line1) == 0; },
              "the offer after an unanswered call");
    TCCBSCCNRRecord* record = phone.Journal().GetRecord(0);
    EXPECT_EQ(record->Kind, 1) << "an unanswered call offers CCNR";
    activate(*record);
    const std::uint32_t recall = recallFrom("103", *record);
    answerRecall(recall, "103");
}

TEST_F(CCBSCCNRIsdnsimTest, DeactivationEndsTheRequestInTheNetwork) {
    TCCBSCCNRRecord* record = offerAfterBusy("102");
    activate(*record);
    const std::uint32_t reference = record->Reference;
    ASSERT_TRUE(phone.DeactivateCCBSCCNR(controllerLine, reference)) << phone.ErrorCode();
    pumpUntil([&] { return phone.Journal().Count() == 0; }, "the deactivation's result");
    EXPECT_EQ(phone.journalChanges.back(), -1);
    EXPECT_EQ(sim_->command("completion"), std::vector<std::string>{"ok"})
        << "the network keeps no request";
    EXPECT_EQ(sim_->command("free 102").back().rfind("error no CCBS or CCNR request", 0), 0u);
}

TEST_F(CCBSCCNRIsdnsimTest, RefusalsAndErrorResultsEndTheRecordWithTheirText) {
    struct Case {
        const char* failure;
        bool accepted;  // what the activation returns
        const char* text;
    };
    const Case cases[] = {
        {"fail ccbs-request conf=0x3010", false,
         "Error in Facility CONF (CCBS request (Completion of Calls to Busy Sub.)): Request not "
         "allowed in this state"},
        {"fail ccbs-request ind=0x3603", true,
         "Error in Facility IND (CCBS request (Completion of Calls to Busy Sub.)): Supplementary "
         "service failure (notAvailable)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        TCCBSCCNRRecord* record = offerAfterBusy("102");
        ASSERT_NE(record, nullptr);
        sim_->ok(c.failure);
        phone.traces.clear();
        EXPECT_EQ(phone.ActivateCCBSCCNR(controllerLine, record->CallLinkageId), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(phone.ErrorCode(), 13) << "a refused request is no confirmed request";
        }
        pumpUntil([&] { return phone.Journal().Count() == 0 && phone.traced(c.text); },
                  "the record removed and the failure's text traced");
    }
}

TEST_F(CCBSCCNRIsdnsimTest, AnUnansweredDeactivationLeavesTheRequestActive) {
    TCCBSCCNRRecord* record = offerAfterBusy("104");
    activate(*record);
    sim_->ok("fail ccbs-deactivate silent");
    EXPECT_FALSE(phone.DeactivateCCBSCCNR(controllerLine, record->Reference));
    EXPECT_EQ(phone.ErrorCode(), 13);
    ASSERT_EQ(phone.Journal().Count(), 1);
    EXPECT_EQ(phone.Journal().GetRecord(0)->State, ccsActive);
    EXPECT_TRUE(phone.traced("Request timed out, not CONFIRMED"));
}

TEST_F(CCBSCCNRIsdnsimTest, ARecallNotTakenIsErasedByTheNetworkAndEndsItsLine) {
    TCCBSCCNRRecord* record = offerAfterBusy("102");
    activate(*record);
    const std::uint32_t recall = recallFrom("102", *record);
    const std::string list = sim_->command("completion").front();
    const std::string reference = list.substr(8, list.find(' ', 8) - 8);
    sim_->ok("erase " + reference + " 2");
    pumpUntil([&] { return phone.Journal().Count() == 0 && phone.GetLineState(recall) == 0; },
              "the erased recall leaving its line");
    EXPECT_FALSE(phone.RecallFlag(recall));
}

TEST_F(CCBSCCNRIsdnsimTest, ARefusedCcbsCallEndsTheRecallLine) {
    TCCBSCCNRRecord* record = offerAfterBusy("102");
    activate(*record);
    const std::uint16_t id = record->Id;
    const std::uint32_t recall = recallFrom("102", *record);
    sim_->ok("fail ccbs-call conf=0x3003");
    phone.traces.clear();
    ASSERT_TRUE(phone.AnswerCall(recall, 0, 0)) << phone.ErrorCode();
    pumpUntil([&] { return phone.GetLineState(recall) == 0; }, "the recall line given up");
    EXPECT_FALSE(phone.RecallFlag(recall));
    ASSERT_NE(phone.Journal().FindById(id), nullptr) << "the request itself stays";
    EXPECT_EQ(phone.Journal().FindById(id)->RecallState, cccallInitFailed);
    EXPECT_TRUE(phone.traced("Error in Facility CONF (CCBS call): B3 protocol not supported"));
}

// The answering machine is on, and the request of a call to the busy party 102 is active.
class CCBSCCNRRecallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(phone.Register(2, 7, 2048)) << phone.ErrorCode();
        phone.SetScriptEnabled(true);
        const std::uint32_t line1 = phone.GetCallLine(1);
        setCallNumbers(phone.GetLine(line1), "102");
        ASSERT_TRUE(phone.MakeCall(line1, 1));
        ASSERT_TRUE(pumpLoopUntil(
            loop, [&] { return phone.Journal().Count() == 1 && phone.GetLineState(line1) == 0; }));
        id = phone.Journal().GetRecord(0)->Id;
        ASSERT_TRUE(phone.ActivateCCBSCCNR(phone.GetControllerLine(1),
                                           phone.Journal().GetRecord(0)->CallLinkageId));
        ASSERT_TRUE(pumpLoopUntil(loop, [&] { return record() && record()->State == ccsActive; }));
    }
    TCCBSCCNRRecord* record() { return phone.Journal().FindById(id); }

    isdnsim::test::SimProcess sim{kCcbsCcnrIsdnsimNetwork, true};
    platform::MessageLoop loop;
    TCapiInstance<MachinePhone> phone;
    std::uint16_t id = 0;
};

// A recall is the user's call: the answering machine does not take it, while it is asked
// about an ordinary incoming call.
TEST_F(CCBSCCNRRecallTest, TheAnsweringMachineLeavesARecallAlone) {
    sim.ok("free 102");
    std::uint32_t recall = 0;
    ASSERT_TRUE(pumpLoopUntil(loop, [&] {
        recall = record() ? record()->RecallLine() : 0;
        return recall != 0 && phone.GetLineState(recall) == 2;
    }));
    EXPECT_TRUE(phone.asked.empty()) << "the machine was asked about the recall";
    const std::string skipped =
        "[#" + std::to_string(recall) + "-ScriptTrace] recall: no answering-machine script";
    EXPECT_NE(std::find(phone.traces.begin(), phone.traces.end(), skipped), phone.traces.end());

    sim.ok("call friend");
    ASSERT_TRUE(pumpLoopUntil(loop, [&] { return !phone.asked.empty(); }))
        << "an ordinary call is offered to the machine";
    EXPECT_NE(phone.asked.front(), recall);
}

// The network asks whether the recall would be taken while the user takes no call: nothing
// rings and the request waits. Once the network has erased it, the next ordinary call on the
// line it asked about is an ordinary call: the answering machine is asked about it, and
// answering it connects it.
TEST_F(CCBSCCNRRecallTest, AnOrdinaryCallAfterAStatusAndAnErasureIsAnsweredAsOne) {
    phone.acceptCalls = false;
    sim.ok("free 102");
    // The network learns that the caller is not free: its request waits, active again.
    std::string request;
    ASSERT_TRUE(pumpLoopUntil(loop, [&] {
        request = sim.command("completion").front();
        return request.size() > 7 && request.compare(request.size() - 7, 7, " active") == 0;
    })) << request;
    for (std::uint32_t n = 1; n <= phone.LineCount(); ++n) {
        EXPECT_EQ(phone.GetLineState(n), kLineIdle) << n;
        EXPECT_FALSE(phone.RecallFlag(n)) << n;
    }
    const std::string reference = request.substr(8, request.find(' ', 8) - 8);
    sim.ok("erase " + reference);
    ASSERT_TRUE(pumpLoopUntil(loop, [&] { return phone.Journal().Count() == 0; }));

    phone.acceptCalls = true;
    const std::string call = sim.ok("call friend");
    ASSERT_TRUE(pumpLoopUntil(loop, [&] { return !phone.asked.empty(); }))
        << "the answering machine was not asked about the ordinary call";
    const std::uint32_t line = phone.asked.front();
    ASSERT_TRUE(pumpLoopUntil(loop, [&] { return phone.GetLineState(line) == kLineSetup; }));
    ASSERT_TRUE(phone.AnswerCall(line, 0, 0)) << phone.ErrorCode();
    ASSERT_TRUE(pumpLoopUntil(loop, [&] { return phone.GetLineState(line) == kLineConnected; }))
        << "the ordinary call was never answered";
    sim.ok("wait " + call.substr(call.rfind(' ') + 1) + " state=active");
}

}  // namespace
}  // namespace korvane::test
