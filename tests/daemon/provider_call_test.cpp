// The call a TAPI application placed through the two-way provider follows its ISDN line: each
// change becomes the TAPI state the application sees, kept in order until the provider has
// completed the request, a repeated state once; the end of the line's call ends it (the link
// then drops it), and a call that nothing was dialled for ends at once. With "always report a
// successful connection" it is connected at once, and nothing more is said before its end.
#include "daemon/provider_call.h"

#include <gtest/gtest.h>

#include <deque>

#include "capi/coding/q931.h"
#include "daemon/links/tsp_client.h"

namespace korvane {
namespace {

// What the line does, one step.
enum class Step { Dialled, Confirmed, Alerting, Answered, BConnected, Busy, Cleared, Idle };

// Changes the line alone and tells the call nothing: a test must follow it with Placed or
// LineChanged, or the step goes unseen.
void apply(TCapiLine& line, Step step) {
    switch (step) {
        // Only the request flag is set; the line's state stays as it was. Placed must come after
        // this step, since a line without a pending request counts as nothing dialled.
        case Step::Dialled:
            line.ConnectRequested = true;
            break;
        case Step::Confirmed:
            line.ConnectRequested = false;
            line.SetState(kLineSetup);
            break;
        // Ringing changes the message type, not the state: the line stays in kLineSetup, and
        // ringback is told from proceeding by the message alone.
        case Step::Alerting:
            line.MessageType = kQ931Alerting;
            break;
        case Step::Answered:
            line.SetState(kLineDConnected);
            break;
        case Step::BConnected:
            line.SetState(kLineConnected);
            break;
        case Step::Busy:
            // Reason and state are both in place before LineChanged is called, so the call can
            // tell a busy line from another disconnection. The "busy" rows rest on this reason.
            line.SetReason(kReasonDisconnect, 0x3491);
            line.SetState(kLineDisconnected);
            break;
        case Step::Cleared:
            line.SetState(kLineDisconnecting);
            break;
        case Step::Idle:
            line.Clear();
            break;
    }
}

TEST(ProviderCall, TheApplicationSeesTheLinesStatesInOrderOnceTheRequestIsComplete) {
    struct Case {
        const char* what;
        std::vector<Step> beforeCompletion;
        std::vector<Step> after;
        bool connectedAtOnce;
        std::deque<std::uint32_t> states;
        bool ended;
    };
    // In the row "answered", Dialled, Confirmed, Alerting and Answered give the four states, and
    // BConnected adds nothing because it is connected again. Cleared and Idle after an answer give
    // no state either, they only set `ended`. With connectedAtOnce the states gathered before
    // completion are dropped for a single LINECALLSTATE_CONNECTED, and a later busy shows in
    // `ended` alone.
    const Case cases[] = {
        {"answered",
         {Step::Dialled},
         {Step::Confirmed, Step::Alerting, Step::Answered, Step::BConnected},
         false,
         {LINECALLSTATE_DIALING, LINECALLSTATE_PROCEEDING, LINECALLSTATE_RINGBACK,
          LINECALLSTATE_CONNECTED},
         false},
        {"answered before the request was complete",
         {Step::Dialled, Step::Confirmed, Step::Alerting, Step::Answered},
         {},
         false,
         {LINECALLSTATE_DIALING, LINECALLSTATE_PROCEEDING, LINECALLSTATE_RINGBACK,
          LINECALLSTATE_CONNECTED},
         false},
        {"busy",
         {Step::Dialled},
         {Step::Confirmed, Step::Busy},
         false,
         {LINECALLSTATE_DIALING, LINECALLSTATE_PROCEEDING, LINECALLSTATE_BUSY},
         true},
        {"ended after the answer",
         {Step::Dialled},
         {Step::Confirmed, Step::Answered, Step::Cleared, Step::Idle},
         false,
         {LINECALLSTATE_DIALING, LINECALLSTATE_PROCEEDING, LINECALLSTATE_CONNECTED},
         true},
        {"nothing dialled", {}, {}, false, {}, true},
        {"connected at once",
         {Step::Dialled},
         {Step::Confirmed, Step::Alerting, Step::Answered},
         true,
         {LINECALLSTATE_CONNECTED},
         false},
        {"answered before the request was complete, connected at once",
         {Step::Dialled, Step::Confirmed, Step::Answered},
         {},
         true,
         {LINECALLSTATE_CONNECTED},
         false},
        {"busy before the request was complete, connected at once",
         {Step::Dialled, Step::Confirmed, Step::Busy},
         {},
         true,
         {LINECALLSTATE_CONNECTED},
         true},
        {"connected at once, then busy",
         {Step::Dialled},
         {Step::Confirmed, Step::Busy},
         true,
         {LINECALLSTATE_CONNECTED},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock{1000};
        TCapiLine line{nullptr, 2, clock};
        TCapiLine other{nullptr, 3, clock};
        TProviderCall call;
        for (const Step step : c.beforeCompletion) {
            apply(line, step);
            if (step == Step::Dialled) {
                call.Placed(line);
            } else {
                call.LineChanged(line);
            }
        }
        // The row without steps places a call on a line with no request pending. It yields no
        // state, only the end.
        if (c.beforeCompletion.empty()) {
            call.Placed(line);
        }
        // This early Take must not use up what is waiting: in the rows that dial and go on before
        // completion, the same states are still expected from the Take after Completed.
        EXPECT_TRUE(call.Take().states.empty()) << "nothing before the request is complete";
        EXPECT_FALSE(call.Due());
        call.Completed(c.connectedAtOnce);
        for (const Step step : c.after) {
            apply(line, step);
            call.LineChanged(line);
            // The other line goes to setup and stays there, so a mix-up would put
            // LINECALLSTATE_PROCEEDING behind a later state such as ringback or connected.
            apply(other, Step::Confirmed);  // another line's call is none of its business
            call.LineChanged(other);
        }
        const TProviderCall::TReport report = call.Take();
        EXPECT_EQ(report.states, c.states);
        EXPECT_EQ(report.ended, c.ended);
        EXPECT_EQ(call.Following(), !c.ended);
        EXPECT_TRUE(call.Take().states.empty()) << "each state is reported once";
    }
}

TEST(ProviderCall, ACallTheApplicationDroppedIsNoLongerFollowed) {
    ManualClock clock{1000};
    TCapiLine line{nullptr, 2, clock};
    TProviderCall call;
    apply(line, Step::Dialled);
    call.Placed(line);
    call.Completed(false);
    // Placed has already put LINECALLSTATE_DIALING in the queue and Completed has released it.
    // Forget must discard that waiting state as well as the link to the line, or the Take below
    // would still return it.
    call.Forget();
    apply(line, Step::Confirmed);
    call.LineChanged(line);
    EXPECT_FALSE(call.Due());
    EXPECT_TRUE(call.Take().states.empty());
    EXPECT_FALSE(call.Following());
}

TEST(ProviderCall, TheExchangesAnnouncementBeforeTheAnswerIsNoConnection) {
    ManualClock clock{1000};
    TCapiLine line{nullptr, 2, clock};
    line.SetState(kLineSetup);
    // The B channel is already up for the announcement, so kLineConnected alone does not mean an
    // answer. While the early phase is active the message type decides: proceeding first, ringback
    // once alerting has come. When the phase becomes kEarlyB3Connected the same line state counts
    // as connected, although the message type still says alerting.
    line.SetEarlyB3Phase(kEarlyB3Active);
    line.SetState(kLineConnected);
    EXPECT_EQ(providerCallState(line), LINECALLSTATE_PROCEEDING);
    line.MessageType = kQ931Alerting;
    EXPECT_EQ(providerCallState(line), LINECALLSTATE_RINGBACK);
    line.SetEarlyB3Phase(kEarlyB3Connected);
    EXPECT_EQ(providerCallState(line), LINECALLSTATE_CONNECTED);
    line.SetState(kLineHeld);
    EXPECT_EQ(providerCallState(line), std::nullopt) << "on hold it stays the same call";
}

}  // namespace
}  // namespace korvane
