// Call forwarding and deflection against the stand-in CAPI library: requests queued as
// tasks and sent from the timer as INFO_REQ Facility elements, answers in Facility elements
// and in FACILITY_IND matched by handle, time-outs on an injected clock, the notifications
// and the charge at the end of a call.
#include "capi/call_forwarding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "capi/capi_instance.h"
#include "capi/coding/ber.h"
#include "capi/coding/diversion.h"
#include "capi/suppl_texts.h"
#include "tests/capi/coding/ber_bytes.h"
#include "tests/capi/engine_fixture.h"
#include "tests/capi/forwarding_recorder.h"

namespace korvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

using TracingCF = QuickAnswers<RecordingCF>;

// Gives the handle as a complete BER INTEGER with tag and length, ready to stand in a component.
// Six bytes are enough for a tag, a length and the four bytes of a 32-bit value; only those
// written are returned. Handle 0x1234 becomes 02 02 12 34.
Bytes invokeId(std::uint32_t handle) {
    std::array<std::uint8_t, 6> buffer{};
    std::size_t written = 0;
    EncodeX209Integer(static_cast<std::int32_t>(handle), buffer, written);
    return Bytes(buffer.begin(), buffer.begin() + static_cast<long>(written));
}

// A Facility element's contents in the struct form of INFO_IND.
Bytes facility(const Bytes& component) {
    // The byte 0x91 leads the contents and the length byte counts it too. A result for handle
    // 0x1234 is A2 04 02 02 12 34, so with 0x91 the contents have 7 bytes and the struct starts
    // with 07. One length byte is enough for the short components used here.
    const Bytes contents = cat({{0x91}, component});
    return cat({{static_cast<std::uint8_t>(contents.size())}, contents});
}

TCapiPartyNumber nationalNumber(std::string digits) {
    TCapiPartyNumber n;
    n.TypeOfNumber = 2;
    n.NumberingPlan = 1;
    n.Digits = std::move(digits);
    return n;
}

// Takes the place of both the network and the timer. A test queues a request, calls
// SyncTimerTick() to have it sent, and then hands the answer to the engine through element(). All
// of this runs in the test's own thread of control, so results can be checked right after the call
// without waiting.
class CallForwardingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        capi.ListenEnabled = false;  // the stand-in library answers no LISTEN_REQ
        capi.SupplServicesAtStart = false;
        ASSERT_TRUE(capi.Register(2, 7, 2048));
        controllerLine = capi.GetControllerLine(1);
        ASSERT_NE(controllerLine, 0u);
        TCapiLine& l = capi.GetLine(controllerLine);
        // Requests go out for the controller of their line, so a line that has none after
        // registration is given controller 1.
        if (l.Controller == 0) {
            l.Controller = 1;
        }
        callLine = capi.GetCallLine(1);
    }
    // The whole trace has to be equal, not just a part of it.
    bool traced(const std::string& text) {
        return std::find(capi.traces.begin(), capi.traces.end(), text) != capi.traces.end();
    }
    // The Facility elements of the INFO_REQs sent since `from`.
    std::vector<Bytes> sentElements(unsigned from) {
        // Tests take fake.sentCount() beforehand and pass it as the start, so messages from
        // registration are not counted. Messages other than INFO_REQ are skipped.
        std::vector<Bytes> elements;
        for (unsigned i = from; i < fake.sentCount(); ++i) {
            const Bytes message = fake.sent(i);
            const TCapiMessageRecord r = decoded(message);
            if (r.Command == kCommandInfo) {
                // Copied, because the message and its decoded record last only for this pass of
                // the loop.
                elements.emplace_back(r.Facilitydataarray.begin(), r.Facilitydataarray.end());
            }
        }
        return elements;
    }
    // Enters the engine where a received Facility element is handled, as if it had come in on the
    // controller line. The hooks have run by the time this returns.
    void element(const Bytes& contents) {
        TCapiMessageRecord record;
        capi.DoFacilityElement(capi.GetLine(controllerLine), record, contents);
    }
    // Queues the same request each time, so two calls differ in nothing but the handle returned.
    std::uint32_t activate() {
        std::uint32_t handle = 0;
        EXPECT_TRUE(capi.CFActivate(controllerLine, handle, 7, nationalNumber("301"),
                                    nationalNumber("0897"), {}, 1, 0));
        return handle;
    }
    std::uint32_t interrogate() {
        std::uint32_t handle = 0;
        EXPECT_TRUE(capi.CFInterrogateParams(controllerLine, handle, 0, {}, 0, 0));
        return handle;
    }

    platform::MessageLoop loop;
    ManualClock clock{1000};
    FakeCapi fake;
    TCapiInstance<TracingCF> capi{nullptr, clock};
    std::uint32_t controllerLine = 0;
    std::uint32_t callLine = 0;
};

// A handle is the base plus a counter from 1 to 1000, taken modulo 32767, so the base alone does
// not bound it.
TEST(CallForwardTasks, HandlesRunFromTheBaseAndWrapModulo32767) {
    TCallForwardTaskList tasks;
    tasks.HandleBase = 32000;
    EXPECT_EQ(tasks.NextHandle(), 32001u);
    std::uint32_t last = 0;
    for (int i = 2; i <= 1000; ++i) {
        last = tasks.NextHandle();
    }
    // The 1000th handle is 33000 modulo 32767, which is 233. The next call starts the counter at 1
    // again and repeats the first handle.
    EXPECT_EQ(last, (32000u + 1000u) % 32767u);
    EXPECT_EQ(tasks.NextHandle(), 32001u) << "the counter wraps after 1000";
}

// Queues an interrogation, an activation and a deflection in that order and drives the list by
// hand. The deflection has to overtake the activation, which stays behind the interrogation.
TEST(CallForwardTasks, AnInterrogationHoldsTheQueueBackButNeverADeflection) {
    TCallForwardTaskList tasks;
    for (std::uint32_t function :
         {kCFFunctionInterrogate, kCFFunctionActivate, kCFFunctionDeflect}) {
        auto task = std::make_unique<TCallForwardTask>();
        task->Function = function;
        task->Handle = tasks.NextHandle();
        task->Timeout = 10000;
        tasks.Add(std::move(task));
    }
    std::vector<std::uint32_t> sent;
    std::vector<std::uint32_t> finished;
    auto send = [&](TCallForwardTask& t) {
        sent.push_back(t.Function);
        return true;
    };
    // Process() hands over the tasks that have run out of time; nothing else ends a task in this
    // test, as no answers are given.
    auto done = [&](TCallForwardTask& t) { finished.push_back(t.Function); };
    // The tick count is about to wrap: the time-out still counts from the send.
    const TickCount start = 0xFFFFF000u;
    tasks.Process(start, 1, send, done);
    EXPECT_EQ(sent, (std::vector<std::uint32_t>{kCFFunctionInterrogate, kCFFunctionDeflect}));
    // In 32 bits this sum wraps to 0x1710, far below the start. Only the difference between the
    // two counts shows that 10000 ticks have passed, which is still within the limit.
    tasks.Process(start + 10000, 1, send, done);
    EXPECT_TRUE(finished.empty()) << "not yet past the time-out";
    // One tick more ends both tasks that were sent. The activation stays in the list although it
    // was added at the same time, because its own time-out has not begun to run.
    tasks.Process(start + 10001, 1, send, done);
    EXPECT_EQ(finished, (std::vector<std::uint32_t>{kCFFunctionInterrogate, kCFFunctionDeflect}));
    EXPECT_EQ(tasks.Count(), 1u);
    tasks.Process(start + 10002, 1, send, done);
    EXPECT_EQ(sent.back(), kCFFunctionActivate) << "sent once the interrogation has ended";
}

// The first field says whether there is an extended result at all, and the second is its kind.
// Without a result the kind is not looked at; a kind beyond the known ones gives an empty text
// instead of a wrong one.
TEST(CallForwardTasks, ResultTexts) {
    struct Case {
        TSupplExtendedResult Result;
        std::string Text;
    };
    const Case cases[] = {
        {{false, 0, 0, 0}, "no extended result provided"},
        {{true, 0, 0, 0}, "ReturnResult"},
        {{true, 1, 0, 0}, "ReturnError: " + Q950ErrorName(0)},
        {{true, 2, 1, 1}, "ReturnReject: unrecognizedOperation"},
        {{true, 3, 0, 0}, "ReturnTimeout"},
        {{true, 4, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultText(c.Result), c.Text);
    }
}

// Sends two equal requests and answers them in reverse order, so that only the invoke id can tell
// which answer belongs to which request.
TEST_F(CallForwardingTest, RequestsAreSentFromTheTimerAndAnsweredByHandle) {
    const unsigned before = fake.sentCount();
    const std::uint32_t first = activate();
    const std::uint32_t second = activate();
    EXPECT_NE(first, second);
    EXPECT_EQ(sentElements(before).size(), 0u) << "nothing is sent before the timer ticks";
    capi.SyncTimerTick();
    const auto elements = sentElements(before);
    ASSERT_EQ(elements.size(), 2u) << "two activations made at once go on the same tick";
    // The element is the Q.952 activationDiversion with the handle as its invoke id.
    const Bytes id = invokeId(first);
    // Looks for the encoded handle anywhere in the element, which leaves the rest of the encoding
    // out of this test.
    EXPECT_TRUE(std::search(elements[0].begin(), elements[0].end(), id.begin(), id.end()) !=
                elements[0].end());

    // Tag 0xA2 is a return result and 0xA3 a return error. The error value 0 after the invoke id
    // ends up in the low byte of the info value, giving 0x3600.
    element(facility(tlv(0xA2, invokeId(second))));
    element(facility(tlv(0xA3, cat({invokeId(first), {0x02, 0x01, 0x00}}))));
    ASSERT_EQ(capi.answers.size(), 2u);
    EXPECT_EQ(capi.answers[0].Hook, "activate");
    EXPECT_EQ(capi.answers[0].Record.Handle, second);
    EXPECT_EQ(capi.answers[0].Record.Extended.Kind, 0);
    EXPECT_EQ(capi.answers[1].Record.Handle, first);
    EXPECT_EQ(capi.answers[1].Record.Info, 0x3600);
    EXPECT_EQ(capi.answers[1].Line, controllerLine);
    EXPECT_TRUE(traced("Additional: ReturnResult"));
    EXPECT_TRUE(traced("Additional: ReturnError: " + Q950ErrorName(0)));

    // A second answer to the same request finds no task waiting.
    element(facility(tlv(0xA2, invokeId(first))));
    EXPECT_EQ(capi.answers.size(), 2u);
}

// Covers the case where the answer overtakes the end of the sending. The task must already be
// findable by its handle while the request is being put, and the code that runs after the put must
// not set it back to waiting.
TEST_F(CallForwardingTest, AnAnswerHandledBeforeTheRequestReturnsIsTheAnswer) {
    const std::uint32_t handle = activate();
    // Runs inside SyncTimerTick(), as soon as the request has been put and before the engine's
    // sending code has returned.
    capi.afterPut = [&](const TCapiMessageRecord& request) {
        ASSERT_EQ(request.Command, kCommandInfo);
        element(facility(tlv(0xA2, invokeId(handle))));
    };
    capi.SyncTimerTick();
    ASSERT_EQ(capi.answers.size(), 1u) << "the network's answer was passed over";
    EXPECT_EQ(capi.answers[0].Record.Handle, handle);
    EXPECT_EQ(ResultText(capi.answers[0].Record.Extended), "ReturnResult");
    // Moves past the time-out of 10000. If the task were still waiting, the next tick would report
    // it a second time.
    clock.advance(10001);
    capi.SyncTimerTick();
    EXPECT_EQ(capi.answers.size(), 1u) << "an answered request timed out as well";

    // A request the library refuses is answered at once as an error.
    capi.refusePuts = 0x1108;
    const std::uint32_t refused = activate();
    capi.SyncTimerTick();
    ASSERT_EQ(capi.answers.size(), 2u);
    EXPECT_EQ(capi.answers[1].Record.Handle, refused);
    // Kind 1 is a return error. The refused task has also left the list, so no time-out can follow
    // the error.
    EXPECT_EQ(capi.answers[1].Record.Extended.Kind, 1);
    EXPECT_EQ(capi.Tasks.Count(), 0u);
}

// Ends one request by a reject and another by silence, then sends an answer for the silent one
// after its task has gone.
TEST_F(CallForwardingTest, RejectsTimeOutsAndLateAnswers) {
    const std::uint32_t handle = activate();
    capi.SyncTimerTick();
    // Tag 0xA4 is a reject. Its problem is tagged 0x81 and has the value 1, which comes out as
    // 0x3701.
    element(facility(tlv(0xA4, cat({invokeId(handle), {0x81, 0x01, 0x01}}))));
    ASSERT_EQ(capi.answers.size(), 1u);
    EXPECT_EQ(capi.answers[0].Record.Info, 0x3701);
    EXPECT_TRUE(traced("Additional: ReturnReject: unrecognizedOperation"));

    const std::uint32_t silent = activate();
    capi.SyncTimerTick();
    // Exactly at the limit the request still waits; the single tick added below is what ends it.
    clock.advance(10000);
    capi.SyncTimerTick();
    EXPECT_EQ(capi.answers.size(), 1u);
    clock.advance(1);
    capi.SyncTimerTick();
    ASSERT_EQ(capi.answers.size(), 2u);
    EXPECT_EQ(capi.answers[1].Record.Handle, silent);
    EXPECT_EQ(capi.answers[1].Record.Info, 0x3303);
    EXPECT_EQ(capi.answers[1].Record.Extended.Kind, 3);
    EXPECT_TRUE(traced("Additional: ReturnTimeout"));

    element(facility(tlv(0xA2, invokeId(silent))));
    EXPECT_EQ(capi.answers.size(), 2u) << "an answer after the time-out is ignored";
    char text[32];
    // The trace shows the handle as at least four hexadecimal digits, so the expected text is
    // built from the handle that was given out.
    std::snprintf(text, sizeof text, "no task found: 0x%.4x", silent);
    EXPECT_TRUE(traced(text));
}

// An answer whose task holds no function the layer knows is traced with the handle it
// answers, so that the trace says which request it was.
TEST_F(CallForwardingTest, AnAnswerOfAnUnknownFunctionNamesItsHandle) {
    // Put into the list by hand and already marked as sent, so that an answer finds it without a
    // tick ever trying to send a function that does not exist.
    auto task = std::make_unique<TCallForwardTask>();
    task->Handle = 0x1234;
    task->Function = 0xFFFFFFFF;
    task->State = kTaskSent;
    capi.Tasks.Add(std::move(task));
    element(facility(tlv(0xA3, cat({invokeId(0x1234), {0x02, 0x01, 0x03}}))));
    EXPECT_TRUE(std::any_of(capi.traces.begin(), capi.traces.end(), [](const std::string& t) {
        // Compares the beginning only, as the element's bytes follow the bracket. 4660 is 0x1234
        // in decimal.
        return t.rfind("unknown Facility-Type: Handle=4660 <", 0) == 0;
    })) << "no trace names the handle";
    EXPECT_TRUE(capi.answers.empty());
}

// Shows the queue from outside: one tick sends the interrogation alone, its answer frees the
// queue, and the next tick sends the activation.
TEST_F(CallForwardingTest, InterrogationListAndTheQueueBehindIt) {
    const unsigned before = fake.sentCount();
    const std::uint32_t handle = interrogate();
    activate();
    capi.SyncTimerTick();
    EXPECT_EQ(sentElements(before).size(), 1u) << "the activation waits for the interrogation";

    // Builds one list entry: the served number, two enumerated values of which the second is the
    // procedure, and the forwarded-to number in a sequence of its own.
    auto entry = [](std::uint8_t procedure) {
        return tlv(
            0x30,
            cat({kPublic301, {0x0A, 0x01, 0x01, 0x0A, 0x01, procedure}, tlv(0x30, kPublic0897)}));
    };
    // Three entries that differ only in their procedure, 0 to 2, so checking the last one also
    // proves that the order is kept.
    const Bytes set = tlv(0x31, cat({entry(0), entry(1), entry(2)}));
    // After the invoke id the result is a sequence of the operation value 0x0B and the set of
    // entries.
    element(
        facility(tlv(0xA2, cat({invokeId(handle), tlv(0x30, cat({{0x02, 0x01, 0x0B}, set}))}))));
    ASSERT_EQ(capi.answers.size(), 1u);
    const TCapiSupplServiceRecord& r = capi.answers[0].Record;
    EXPECT_EQ(capi.answers[0].Hook, "interrogate");
    ASSERT_EQ(r.InterrogateCount, 3);
    EXPECT_EQ(r.InterrogateEntries[2].Procedure, 2);
    EXPECT_EQ(r.InterrogateEntries[0].ServedUserNumber.Digits, "301");
    EXPECT_EQ(r.InterrogateEntries[0].ForwardedToNumber.Digits, "0897");
    EXPECT_TRUE(traced("InterrogateParamsResult (3 Items)"));

    capi.SyncTimerTick();
    EXPECT_EQ(sentElements(before).size(), 2u) << "the activation goes once it is answered";
}

// Goes through the conditions one at a time. The deflection part sets up the call line step by
// step and changes what stands in the way until the request is accepted.
TEST_F(CallForwardingTest, RequestsCheckTheirLine) {
    // Starts with a value other than 0, so the check below shows that a refused request clears the
    // handle.
    std::uint32_t handle = 99;
    EXPECT_FALSE(capi.CFActivate(0, handle, 0, {}, {}, {}, 0, 0));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidLine);
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(capi.CFDeactivate(callLine, handle, 0, {}, 0, 0));
    EXPECT_EQ(capi.ErrorCode(), kCFStatusNotControllerLine);
    // The controller line has to be idle for a request. The state is put back afterwards because
    // later requests in this test use the same line.
    capi.GetLine(controllerLine).State = kLineDConnected;
    EXPECT_FALSE(capi.CFInterrogateParams(controllerLine, handle, 0, {}, 0, 0));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidState);
    capi.GetLine(controllerLine).State = kLineIdle;

    // Deflection needs a ringing incoming call with its PLCI.
    TCapiLine& call = capi.GetLine(callLine);
    call.Controller = 1;
    call.State = kLineConnected;
    call.PLCI = 0x101;
    EXPECT_FALSE(capi.CallDeflection(callLine, handle, 0, {}, nationalNumber("555"), 1));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidState);
    call.State = kLineSetup;
    call.Outgoing = 1;  // a call of our own being set up is no call to deflect
    EXPECT_FALSE(capi.CallDeflection(callLine, handle, 0, {}, nationalNumber("555"), 1));
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidState);
    call.Outgoing = 0;
    call.PLCI = 0;
    EXPECT_FALSE(capi.CallDeflection(callLine, handle, 0, {}, nationalNumber("555"), 1));
    call.PLCI = 0x101;
    // An accepted deflection is noted on its line at once, before a timer tick has sent it.
    EXPECT_TRUE(capi.CallDeflection(callLine, handle, 0, {}, nationalNumber("555"), 1));
    EXPECT_TRUE(capi.Deflection(callLine).Pending);
    EXPECT_EQ(capi.Deflection(callLine).Number.Digits, "555");
    // Counts the deflection alone, so none of the refused requests left a task behind.
    EXPECT_EQ(capi.Tasks.Count(), 1u);

    // In query mode the call only tells whether the request would be accepted. It returns true
    // here, and the list still holds just the deflection from above.
    capi.QueryMode = true;
    EXPECT_TRUE(capi.CFActivate(controllerLine, handle, 0, {}, nationalNumber("0897"), {}, 0, 0));
    EXPECT_EQ(capi.Tasks.Count(), 1u) << "a query sends and queues nothing";
}

// The same rule as in the task list's own test, this time through the engine: the interrogation
// stays unanswered, and the deflection still goes out on the next tick.
TEST_F(CallForwardingTest, DeflectionIsSentWhileAnInterrogationIsOutstanding) {
    TCapiLine& call = capi.GetLine(callLine);
    call.Controller = 1;
    call.State = kLineSetup;
    call.PLCI = 0x101;
    const unsigned before = fake.sentCount();
    interrogate();
    capi.SyncTimerTick();
    std::uint32_t handle = 0;
    ASSERT_TRUE(capi.CallDeflection(callLine, handle, 0, {}, nationalNumber("555"), 1));
    capi.SyncTimerTick();
    ASSERT_EQ(sentElements(before).size(), 2u);
    element(facility(tlv(0xA2, invokeId(handle))));
    ASSERT_EQ(capi.answers.size(), 1u);
    EXPECT_EQ(capi.answers[0].Hook, "deflect");
    // The answer came in on the controller line, but it is reported on the call line that asked,
    // which is known from the task.
    EXPECT_EQ(capi.answers[0].Line, callLine);
    EXPECT_FALSE(capi.Deflection(callLine).Pending);
}

// Feeds in elements that answer no request. Tag 0xA1 is an invoke, whose id is the network's own,
// so no task is looked for and the operation value decides which hook runs.
TEST_F(CallForwardingTest, NotificationsChargesAndUndecodableElements) {
    // Operation 9 reports an activation. Here the forwarded-to number comes before the served one,
    // the reverse of an interrogation entry, and the checks below would notice if the two were
    // swapped.
    element(facility(tlv(0xA1, cat({{0x02, 0x01, 0x44, 0x02, 0x01, 0x09},
                                    tlv(0x30, cat({{0x0A, 0x01, 0x00, 0x0A, 0x01, 0x01},
                                                   tlv(0x30, kPublic0897),
                                                   kPublic301}))}))));
    // Operation 0x0A reports a deactivation. A NULL, 05 00, takes the place of the served number,
    // so the decoder has to accept a notification without digits.
    element(
        facility(tlv(0xA1, cat({{0x02, 0x01, 0x45, 0x02, 0x01, 0x0A},
                                tlv(0x30, {0x0A, 0x01, 0x00, 0x0A, 0x01, 0x00, 0x05, 0x00})}))));
    ASSERT_EQ(capi.answers.size(), 2u);
    EXPECT_EQ(capi.answers[0].Hook, "activated");
    EXPECT_EQ(capi.answers[0].Record.InterrogateEntries[0].ForwardedToNumber.Digits, "0897");
    EXPECT_EQ(capi.answers[0].Record.InterrogateEntries[0].ServedUserNumber.Digits, "301");
    EXPECT_EQ(capi.answers[1].Hook, "deactivated");
    EXPECT_TRUE(traced("ActivateNotification"));

    // Operation 0x24 carries the charge. The innermost integer 0x0C gives the 12 units, and 82 01
    // 00 gives the billing id 0 that the trace shows by name.
    element(
        facility(tlv(0xA1, cat({{0x02, 0x01, 0x03, 0x02, 0x01, 0x24},
                                tlv(0x30, tlv(0x30, cat({tlv(0xA1, tlv(0x30, {0x02, 0x01, 0x0C})),
                                                         {0x82, 0x01, 0x00}})))}))));
    // An empty element tagged 0x81 stands where the charge was. It has no billing id, which the
    // record shows as -1.
    element(facility(tlv(0xA1, {0x02, 0x01, 0x03, 0x02, 0x01, 0x24, 0x30, 0x02, 0x81, 0x00})));
    ASSERT_EQ(capi.charges.size(), 2u);
    EXPECT_EQ(capi.charges[0].Units, 12);
    EXPECT_EQ(capi.charges[1].BillingId, -1) << "free of charge";
    char text[96];
    std::snprintf(text, sizeof text, "AOCE on line %d: Units=12, BillingId=%s",
                  static_cast<int>(controllerLine), BillingIdName(0).c_str());
    EXPECT_TRUE(traced(text));

    // The length matches the two bytes that follow, so it is the contents that cannot be decoded.
    // The trace prints the struct with its length byte, and the failure calls no hook for an
    // answer or a charge.
    element({0x02, 0x9F, 0x00});
    EXPECT_TRUE(traced("error decoding Facility <02 9f 00>"));
}

}  // namespace
}  // namespace korvane::test
