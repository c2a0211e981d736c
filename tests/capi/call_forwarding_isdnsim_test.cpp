// Call forwarding, call deflection and the charge at the end of a call end to end: the
// engine against the simulated network through the real libcapi20, once with the network
// answering in Q.952 operations of Facility elements and once in CAPI supplementary-service
// indications. Time-outs run on an injected clock; everything else waits for events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "capi/call_forwarding.h"
#include "capi/capi_instance.h"
#include "capi/suppl_texts.h"
#include "tests/capi/engine_fixture.h"
#include "tests/capi/forwarding_recorder.h"
#include "tests/tools/isdnsim/sim_process.h"

namespace korvane::test {
namespace {

// Splices the carrier's name into the simulator's configuration, between the two halves of the raw
// string. The tests hard-code what stands here: 5552 is the number that gets forwarded, 5561 sits
// on controller 2 so that a deflected call rings at the same engine again, and the scripts of
// parties 200 to 202 fix the charge as 12 units, 1.50 EUR and free. Party 202 hangs up by itself;
// the other parties wait to be cleared.
std::string network(const std::string& carrier) {
    return R"(
[network]
forwarding-carrier = )" +
           carrier + R"(

[controller 1]
channels = 2
msn = 5551 5552
options = internal dtmf supplementary-services
services = hold cf cd

[controller 2]
channels = 2
msn = 5561
options = internal supplementary-services
services = cf cd

[party 100]
script = answer; wait 100000
[party 200]
script = answer; aoce 12; wait 100000
[party 201]
script = answer; aoce 1.50 EUR; wait 100000
[party 202]
script = answer; aoce free; hangup

[caller ring]
from = 5550100
to = 5551
script = wait 100000
)";
}

using Answer = ForwardingAnswer;

// Adds to the recorder what has to be told apart by line. Each override notes its value and then
// passes the call on to RecordingCF, so the recording done there goes on as before.
class ForwardingPhone : public RecordingCF {
  public:
    using RecordingCF::RecordingCF;

    // Notification indicators (Q.931 element 0x27) by line.
    std::map<std::uint32_t, std::vector<std::uint8_t>> notifications;
    // States stay in order of arrival, so a test can still find one that the line has since left.
    std::map<std::uint32_t, std::vector<int>> states;

    // A part of a trace is enough for a match, so the expected text need not include what the
    // engine writes around it.
    bool traced(const std::string& part) const {
        return std::any_of(traces.begin(), traces.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }
    // Searches backwards from the newest answer. An answer from that hook must already be
    // recorded, because the iterator found is dereferenced as it is; awaitAnswer waits for one
    // before it calls this.
    const Answer& last(const std::string& hook) const {
        return *std::find_if(answers.rbegin(), answers.rend(),
                             [&](const Answer& a) { return a.Hook == hook; });
    }
    void DoSyncStateChange(TCapiLine& line, std::uint8_t state) override {
        states[line.LineNumber].push_back(state);
        RecordingCF::DoSyncStateChange(line, state);
    }
    void DoInfoInd(TCapiLine& line, std::uint16_t infoNumber, TCapiMessageRecord& record,
                   CapiStructRef element) override {
        // The first byte is the length of the struct and the indicator follows it, hence the need
        // for at least two bytes.
        if (infoNumber == 0x0027 && element.size() > 1) {
            notifications[line.LineNumber].push_back(element[1]);
        }
        RecordingCF::DoInfoInd(line, infoNumber, record, element);
    }
};

TCapiPartyNumber number(const std::string& digits) {
    TCapiPartyNumber n;
    n.NumberingPlan = 1;
    n.Digits = digits;
    return n;
}

// The test parameter. Its name goes into the simulator's configuration, selects the expected texts
// in facilityCarrier() and becomes the suffix of the test names.
struct Carrier {
    const char* name;
    bool notifiesActivation;  // the engine listens for CF notifications only in Facility elements
};

// Runs a real engine against a simulator process of its own for each test. Requests only queue
// work and return a handle; the answers come in while pumpUntil() runs the message loop, so a test
// has to wait through one of the helpers before it looks at a result.
class ForwardingTest : public ::testing::TestWithParam<Carrier> {
  protected:
    void SetUp() override {
        // The network has to be up before the engine registers with it. TearDown goes the other
        // way round and releases the engine while the simulator is still there.
        sim_ = std::make_unique<isdnsim::test::SimProcess>(network(GetParam().name), true);
        ASSERT_TRUE(phone.Register(3, 7, 2048)) << phone.ErrorCode();
        controllerLine = phone.GetControllerLine(1);
        ASSERT_NE(controllerLine, 0u);
    }
    void TearDown() override {
        phone.Release();
        sim_.reset();
    }
    // Runs the loop in short slices and tests the condition after each one; the overall limit lies
    // in eventually(). A failed ASSERT leaves only this helper, not the test that called it.
    void pumpUntil(const std::function<bool()>& ready, const std::string& what) {
        ASSERT_TRUE(eventually([&] {
            loop.waitAndProcess(10);
            return ready();
        })) << what;
    }
    // Counts the answers of the hook since the start of the test, not since the call. A second
    // request of the same kind must therefore pass 2, or the wait would end at once on the first
    // answer.
    const Answer& awaitAnswer(const std::string& hook, std::size_t count = 1) {
        pumpUntil(
            [&] {
                return std::count_if(phone.answers.begin(), phone.answers.end(),
                                     [&](const Answer& a) { return a.Hook == hook; }) >=
                       static_cast<long>(count);
            },
            "the " + hook + " answer");
        return phone.last(hook);
    }
    // Returns the handle under which the answer will come; the outcome is not known yet. Procedure
    // 0 is the unconditional forwarding, as the simulator's status names it.
    std::uint32_t activate(const std::string& served, const std::string& to,
                           std::uint16_t procedure = 0) {
        std::uint32_t handle = 0;
        EXPECT_TRUE(phone.CFActivate(controllerLine, handle, 0, number(served), number(to), {}, 0,
                                     procedure))
            << phone.ErrorCode();
        return handle;
    }
    std::uint32_t deactivate(const std::string& served) {
        std::uint32_t handle = 0;
        EXPECT_TRUE(phone.CFDeactivate(controllerLine, handle, 0, number(served), 0, 0));
        return handle;
    }
    // Asks the simulator itself, so a test can compare what the engine reports with what the
    // network really holds.
    std::string simStatus() {
        std::string text;
        for (const std::string& line : sim_->command("status")) {
            text += line + "\n";
        }
        return text;
    }
    // The call line whose state is `state` on controller `controller`; 0 when none.
    std::uint32_t lineIn(std::uint8_t state, std::uint32_t controller) {
        // Lines are numbered from 1, which leaves 0 free to mean that none was found.
        for (std::uint32_t n = 1; n <= phone.LineCount(); ++n) {
            const TCapiLine& l = phone.GetLine(n);
            // Bit 7 of a CAPI controller number is a flag and not part of the number: 0x81 counts
            // as controller 1 here.
            if (l.LineType == kLineCall && l.State == state &&
                (l.Controller & 0x7F) == controller) {
                return n;
            }
        }
        return 0;
    }
    void connect(std::uint32_t line, const std::string& to) {
        setCallNumbers(phone.GetLine(line), to);
        ASSERT_TRUE(phone.MakeCall(line, 1)) << phone.ErrorCode();
        pumpUntil([&] { return phone.GetLineState(line) == kLineConnected; },
                  "the connection to " + to);
    }
    // Waits until the line is idle, so that the caller may use it again straight away.
    void hangUp(std::uint32_t line) {
        ASSERT_TRUE(phone.HangUp(line, 0));
        pumpUntil([&] { return phone.GetLineState(line) == kLineIdle; }, "the clearing");
    }
    bool facilityCarrier() const { return std::string(GetParam().name) == "facility"; }

    platform::MessageLoop loop;
    // Time stands still for the engine until a test advances this clock, so a slow machine cannot
    // cause a time-out in the middle of a test.
    ManualClock clock{1000};
    std::unique_ptr<isdnsim::test::SimProcess> sim_;
    // Declared after the loop and the clock, and so destroyed before them.
    TCapiInstance<ForwardingPhone> phone{nullptr, clock};
    std::uint32_t controllerLine = 0;
};

// Takes one forwarding through its whole life. Each step is checked twice, in the engine's answer
// and in the effect on the network: the status listing, the party that a call reaches, and the
// entry's absence at the end.
TEST_P(ForwardingTest, ActivateInterrogateDivertAndDeactivate) {
    const std::uint32_t handle = activate("5552", "100");
    const Answer& activated = awaitAnswer("activate");
    EXPECT_EQ(activated.Record.Handle, handle);
    EXPECT_EQ(activated.Record.Info, 0);
    EXPECT_EQ(activated.Line, controllerLine);
    EXPECT_NE(simStatus().find("forwarding ctrl=1 served=5552 procedure=unconditional service=0 "
                               "to=100"),
              std::string::npos);
    // The hook "activated" is the network's notification, distinct from "activate", the answer to
    // the request. With the other carrier a wait for it would run into the limit.
    if (GetParam().notifiesActivation) {
        const Answer& note = awaitAnswer("activated");
        EXPECT_EQ(note.Record.InterrogateEntries[0].ServedUserNumber.Digits, "5552");
        EXPECT_EQ(note.Record.InterrogateEntries[0].ForwardedToNumber.Digits, "100");
    }

    // A second forwarding with another procedure and no served number. It is there to be left out:
    // the interrogation below asks for procedure 0 and must list 5552 alone.
    activate("", "200", 1);
    awaitAnswer("activate", 2);
    std::uint32_t asked = 0;
    ASSERT_TRUE(phone.CFInterrogateParams(controllerLine, asked, 0, {}, 0, 0));
    const Answer& list = awaitAnswer("interrogate");
    EXPECT_EQ(list.Record.Handle, asked);
    ASSERT_EQ(list.Record.InterrogateCount, 1) << "only the unconditional forwarding was asked";
    EXPECT_EQ(list.Record.InterrogateEntries[0].Procedure, 0);
    EXPECT_EQ(list.Record.InterrogateEntries[0].ServedUserNumber.Digits, "5552");
    EXPECT_EQ(list.Record.InterrogateEntries[0].ForwardedToNumber.Digits, "100");
    EXPECT_TRUE(phone.traced("InterrogateParamsResult (1 Items)"));

    // A call to the forwarded number lands at party 100, and the caller is told.
    const std::uint32_t line = phone.GetCallLine(1);
    // The engine calls its own forwarded number, so a connection to 100 proves that the network
    // diverted the call.
    connect(line, "5552");
    EXPECT_EQ(phone.GetLine(line).ConnectedNumber.Digits, "100");
    EXPECT_EQ(phone.notifications[line], std::vector<std::uint8_t>{0xFB}) << "call is diverting";
    EXPECT_NE(simStatus().find("remote=100"), std::string::npos);
    hangUp(line);

    deactivate("5552");
    EXPECT_EQ(awaitAnswer("deactivate").Record.Info, 0);
    EXPECT_EQ(simStatus().find("served=5552"), std::string::npos);
    // Nothing is left to remove the second time, so the same request now has to come back as an
    // error. The count of 2 skips the successful answer above.
    deactivate("5552");
    const Answer& again = awaitAnswer("deactivate", 2);
    EXPECT_EQ(again.Record.Info, 0x362E) << "notActivated";
}

// Follows one call through both controllers. It rings for 5551 on controller 1, is deflected to
// 5561 and comes back to the same engine as a new incoming call on controller 2, still with the
// first caller's number.
TEST_P(ForwardingTest, ARingingCallIsDeflectedToAnotherLine) {
    sim_->ok("call ring");
    pumpUntil([&] { return lineIn(kLineSetup, 1) != 0; }, "the incoming call");
    const std::uint32_t ringing = lineIn(kLineSetup, 1);
    std::uint32_t handle = 0;
    ASSERT_TRUE(phone.CallDeflection(ringing, handle, 0, {}, number("5561"), 1));
    const Answer& result = awaitAnswer("deflect");
    EXPECT_EQ(result.Record.Info, 0);
    EXPECT_EQ(result.Line, ringing);
    pumpUntil([&] { return lineIn(kLineSetup, 2) != 0; }, "the deflected call on controller 2");
    const TCapiLine& deflected = phone.GetLine(lineIn(kLineSetup, 2));
    EXPECT_EQ(deflected.CalledNumber.Digits, "5561");
    EXPECT_EQ(deflected.CallingNumber.Digits, "5550100");
    // Looks through the recorded states, because the current state of the line may have changed
    // again since it was freed.
    const std::vector<int>& seen = phone.states[ringing];
    EXPECT_NE(std::find(seen.begin(), seen.end(), kLineIdle), seen.end())
        << "the deflecting line was freed before the call rang again";
    EXPECT_NE(simStatus().find("diverted=5561"), std::string::npos);
}

// Uses one line for three calls in turn, which works because each round ends only when the line is
// idle again.
TEST_P(ForwardingTest, TheChargeAtTheEndOfACallReachesTheHook) {
    struct Case {
        const char* party;
        bool networkClears;
        bool currency;
        std::int64_t units;
        std::string text;
    };
    // A currency charge leaves Units at 0 and shows its amount in the trace only: party 201 sends
    // 1.50 EUR, so IsCurrency is true, Units is 0 and the text carries the amount.
    const Case cases[] = {
        {"200", false, false, 12, "Units=12, BillingId=normalCharging"},
        {"201", false, true, 0, "Amount=1.50 EUR, BillingId=normalCharging"},
        {"202", true, false, 0, "Units=0, BillingId=freeOfCharge"},
    };
    const std::uint32_t line = phone.GetCallLine(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.party);
        // Emptied for each round, so that the size of 1 checked below counts this call's charge
        // alone.
        phone.charges.clear();
        setCallNumbers(phone.GetLine(line), c.party);
        ASSERT_TRUE(phone.MakeCall(line, 1));
        // Party 202 hangs up right after it answers, so the connected state may be over before the
        // loop looks for it. Only the end of that call is waited for.
        if (!c.networkClears) {
            pumpUntil([&] { return phone.GetLineState(line) == kLineConnected; }, "connection");
            ASSERT_TRUE(phone.HangUp(line, 0));
        }
        // Asks for both conditions together, so the test does not depend on whether the charge or
        // the idle state comes first.
        pumpUntil([&] { return phone.GetLineState(line) == kLineIdle && !phone.charges.empty(); },
                  "the end of the call with its charge");
        ASSERT_EQ(phone.charges.size(), 1u);
        EXPECT_EQ(phone.charges[0].IsCurrency, c.currency);
        EXPECT_EQ(phone.charges[0].Units, c.units);
        char text[96];
        std::snprintf(text, sizeof text, "AOCE on line %u: %s", line, c.text.c_str());
        EXPECT_TRUE(phone.traced(text)) << text;
    }
}

TEST_P(ForwardingTest, ErrorsRejectsAndTimeOutsGiveTheirTexts) {
    struct Case {
        const char* fault;
        std::uint16_t info;
        std::string facilityText;  // answers in Facility elements carry the ROSE outcome
        std::string capiText;      // CAPI indications carry the info value
    };
    // The network's code returns in the low byte of the info value: error=6 gives 0x3606 and
    // reject=1 gives 0x3701.
    const Case cases[] = {
        {"error=6", 0x3606, "Additional: ReturnError: invalidServedUserNumber",
         "Error in Facility IND (CF Activate (Call Forwarding)): Supplementary service failure "
         "(invalidServedUserNr)"},
        {"reject=1", 0x3701, "Additional: ReturnReject: unrecognizedOperation",
         "Error in Facility IND (CF Activate (Call Forwarding)): Supplementary service "
         "request-context failure (unrecognizedOperation)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        sim_->ok(std::string("fail cf-activate ") + c.fault);
        phone.traces.clear();
        activate("5551", "100");
        // Works because this test causes no answers but those of the activate hook, so the total
        // plus one is also the number of the next activate answer.
        const Answer& a = awaitAnswer("activate", phone.answers.size() + 1);
        EXPECT_EQ(a.Record.Info, c.info);
        const std::string& text = facilityCarrier() ? c.facilityText : c.capiText;
        EXPECT_TRUE(phone.traced(text)) << text;
    }

    sim_->ok("fail cf-activate silent");
    const std::size_t before = phone.answers.size();
    const std::uint32_t handle = activate("5551", "100");
    // The time-out runs from the sending of the request, so the clock must not move before the
    // task is marked as sent.
    pumpUntil(
        [&] {
            const TCallForwardTask* task = phone.Tasks.FindTask(handle);
            return task != nullptr && task->State == kTaskSent;
        },
        "the request sent");
    // The network keeps silent; the time-out counts on the engine's clock, which moves on
    // until the timer thread has ticked past it.
    pumpUntil(
        [&] {
            // One more than the limit, since a task that has waited for exactly the limit is not
            // yet overdue.
            clock.advance(phone.TaskTimeout + 1);
            return phone.answers.size() > before;
        },
        "the time-out");
    const Answer& timedOut = phone.last("activate");
    EXPECT_EQ(timedOut.Record.Handle, handle);
    EXPECT_EQ(timedOut.Record.Info, 0x3303);
    EXPECT_EQ(timedOut.Record.Extended.Kind, 3);
    EXPECT_TRUE(phone.traced("Additional: ReturnTimeout"));
}

// Runs each test once per carrier. The last argument turns the carrier's name into the suffix of
// the test's name, so names have to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Carriers, ForwardingTest,
                         ::testing::Values(Carrier{"facility", true}, Carrier{"capi", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::test
