// Dispatch: the line array, finding the line of each message, pending requests and their
// time-outs, and line states.
#include <gtest/gtest.h>

#include "tests/capi/engine_fixture.h"

namespace korvane::test {
namespace {

class DispatchTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(capi.Register(2, 7, 2048)); }

    // The record refers into the message, so the caller's temporary must last through
    // HandleMessage. It does, since it lives until the end of the full call expression.
    void handle(const std::vector<std::uint8_t>& message) {
        TCapiMessageRecord record = decoded(message);
        capi.HandleMessage(record);
    }

    platform::MessageLoop loop;
    FakeCapi fake;
    ManualClock clock{5000};
    RecordingDispatch capi{nullptr, clock};
};

TEST_F(DispatchTest, ControllerLinesComeFirstThenCallLines) {
    EXPECT_EQ(capi.LineCount(), 3u);
    EXPECT_EQ(capi.GetControllerLine(1), 1u);
    EXPECT_EQ(capi.GetCallLine(1), 2u);
    EXPECT_EQ(capi.GetCallLine(2), 3u);
    EXPECT_EQ(capi.GetCallLine(3), 0u);
    EXPECT_EQ(capi.GetLine(1).Controller, 1u);
    EXPECT_EQ(capi.GetLine(2).BlockCount(), 7);
}

// With one controller and two call lines the valid numbers are 1 to 3, so 0 and 4 are the nearest
// invalid ones. GetLineState answers 0 for a line that does not exist instead of throwing.
TEST_F(DispatchTest, AnInvalidLineRaisesAndSetsStatus10) {
    EXPECT_THROW(capi.GetLine(0), ECapiLineError);
    EXPECT_EQ(capi.ErrorCode(), kCapiStatusInvalidLine);
    EXPECT_THROW(capi.GetLine(4), ECapiLineError);
    EXPECT_EQ(capi.GetLineState(4), 0);
}

TEST_F(DispatchTest, ConnectIndGoesToAnIdleLineThatAcceptsItsService) {
    handle(rawMessage(kCommandConnect, kCapiInd, 1, 0x101,
                      [](TCapiMessageRecord& r) { r.CIPValue = 1; }));
    handle(rawMessage(kCommandConnect, kCapiInd, 2, 0x201,
                      [](TCapiMessageRecord& r) { r.CIPValue = 2; }));
    EXPECT_EQ(capi.events, (std::vector<std::string>{"CONNECT_IND line 2 #1", "no line #2"}));
}

TEST_F(DispatchTest, MessagesFindTheirLineByPlciAndNcci) {
    TCapiLine& line = capi.GetLine(3);
    line.PLCI = 0x201;
    line.NCCI = 0x10201;
    line.SetState(kLineConnected);
    handle(rawMessage(kCommandDisconnect, kCapiInd, 1, 0x201));
    handle(rawMessage(kCommandDataB3, kCapiInd, 2, 0x10201));
    // An NCCI no line has, but with the PLCI of a busy line, still reaches that line.
    handle(rawMessage(kCommandDataB3, kCapiInd, 3, 0x20201));
    handle(rawMessage(kCommandInfo, kCapiInd, 4, 0x301));  // unknown PLCI: the controller line
    EXPECT_EQ(capi.events,
              (std::vector<std::string>{"DISCONNECT_IND line 3 #1", "DATA_B3_IND line 3 #2",
                                        "DATA_B3_IND line 3 #3", "INFO_IND line 1 #4"}));
}

TEST_F(DispatchTest, ConnectConfFindsTheLineThatAskedAndNothingElse) {
    const std::uint16_t number = capi.AddPendingRequest(1, 2, 0);
    handle(rawMessage(kCommandConnect, kCapiConf, number, 0x101));
    EXPECT_EQ(capi.PendingRequestCount(), 0u);
    // Without a pending request the confirmation is dropped, never given to the
    // controller line.
    handle(rawMessage(kCommandConnect, kCapiConf, 999, 0x101));
    EXPECT_EQ(capi.events, (std::vector<std::string>{
                               "CONNECT_CONF line 2 #" + std::to_string(number), "no line #999"}));
    EXPECT_EQ(capi.GetLine(1).State, 0);
}

// The range 4081 to 64080 holds 60000 numbers. Counting 59999 steps on from 4081 ends at 64080,
// and the next call starts again at 4081.
TEST_F(DispatchTest, MessageNumbersWrapAfter60000) {
    std::uint16_t last = 0;
    for (int i = 0; i < 59999; ++i) {
        last = capi.NextMessageNumber();
    }
    EXPECT_EQ(last, 64080);
    EXPECT_EQ(capi.NextMessageNumber(), 4081);
    EXPECT_EQ(capi.NextMessageNumber(), 4082);
}

// A request whose confirmation never comes holds its number: once every number is held, a
// further request gets none (0) instead of searching for ever, and a number that is given
// back is handed out again.
TEST_F(DispatchTest, AllMessageNumbersHeldGiveNoNumberInsteadOfAHang) {
    // A time-out of 0 keeps each request pending for good, so the loop uses up the whole range.
    // ASSERT stops at the first failure instead of reporting thousands.
    for (int i = 0; i < 60000; ++i) {
        ASSERT_NE(capi.AddPendingRequest(1, 2, 0), 0u) << i;
    }
    EXPECT_EQ(capi.AddPendingRequest(1, 2, 0), 0u);
    EXPECT_EQ(capi.PendingRequestCount(), 60000u);
    capi.RemovePendingRequest(5000);
    EXPECT_EQ(capi.AddPendingRequest(1, 3, 0), 5000u);
    EXPECT_EQ(capi.FindPendingRequest(5000), 3u);
}

TEST_F(DispatchTest, PendingRequestsTimeOutOnePerTick) {
    const std::uint16_t a = capi.AddPendingRequest(7, 2, 2000);
    const std::uint16_t b = capi.AddPendingRequest(8, 3, 2000);
    capi.AddPendingRequest(9, 3, 0);  // never times out
    clock.advance(1999);
    capi.CheckRequestTimeouts();
    EXPECT_TRUE(capi.events.empty());
    // At 1999 ms nothing is due, at exactly 2000 ms both requests are. Three checks leave one call
    // for each report and a spare one that must add nothing.
    clock.advance(1);
    capi.CheckRequestTimeouts();
    capi.CheckRequestTimeouts();
    capi.CheckRequestTimeouts();
    EXPECT_EQ(capi.events,
              (std::vector<std::string>{"timeout kind 7 #" + std::to_string(a) + " line 2",
                                        "timeout kind 8 #" + std::to_string(b) + " line 3"}));
    EXPECT_EQ(capi.PendingRequestCount(), 1u);
}

TEST_F(DispatchTest, TimeoutsSurviveTheTickWrap) {
    // The clock starts 256 ms before a 32-bit tick wraps, so the 1000 ms deadline falls at 744
    // after the wrap. Comparing those two values directly would make the request look overdue at
    // once.
    ManualClock nearWrap(0xFFFFFF00ull);
    RecordingDispatch wrapped(nullptr, nearWrap);
    wrapped.AddPendingRequest(1, 0, 1000);
    nearWrap.advance(999);
    wrapped.CheckRequestTimeouts();
    EXPECT_TRUE(wrapped.events.empty());
    nearWrap.advance(1);
    wrapped.CheckRequestTimeouts();
    EXPECT_EQ(wrapped.events.size(), 1u);
}

TEST_F(DispatchTest, DisconnectedPassesToIdleAndClearsTheCall) {
    std::vector<int> states;
    capi.OnSyncStateChange = [&](TCapiLine&, std::uint8_t state) { states.push_back(state); };
    TCapiLine& line = capi.GetLine(2);
    line.PLCI = 0x101;
    capi.SetLineState(2, kLineConnected);
    // This one call gives two reports, because the line goes on from disconnected to idle by
    // itself and loses its PLCI on the way.
    capi.SetLineState(2, kLineDisconnected);
    EXPECT_EQ(states, (std::vector<int>{kLineConnected, kLineDisconnected, kLineIdle}));
    EXPECT_EQ(line.PLCI, 0u);
    EXPECT_EQ(line.State, 0);
}

TEST_F(DispatchTest, ReleaseReportsBusyLinesAndDropsThem) {
    std::vector<std::pair<std::uint32_t, int>> changes;
    capi.OnSyncStateChange = [&](TCapiLine& l, std::uint8_t s) {
        // The line number is copied, since Release drops the lines before the list is compared.
        changes.emplace_back(l.LineNumber, s);
    };
    capi.SetLineState(3, kLineSetup);
    changes.clear();
    capi.Release();
    EXPECT_EQ(changes, (std::vector<std::pair<std::uint32_t, int>>{{3, 1}, {3, 0}}));
    EXPECT_EQ(capi.LineCount(), 0u);
}

TEST_F(DispatchTest, TraceNamesAMessageWithoutLine) {
    // Registering may already have traced, and the check looks at the first text. Unlike the
    // INFO_IND with an unknown PLCI, a DISCONNECT_IND does not fall back to the controller line.
    capi.trace.clear();
    handle(rawMessage(kCommandDisconnect, kCapiInd, 5, 0x701));
    ASSERT_FALSE(capi.trace.empty());
    EXPECT_EQ(capi.trace.front(), "DISCONNECT_IND: no Line found (00000701)");
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// A dispatcher that counts the trace texts it is asked to build.
class CountingDispatch : public TCapiDispatch {
  public:
    using TCapiDispatch::TCapiDispatch;
    std::string FormatRecordTrace(const TCapiMessageRecord& record,
                                  const std::string& separator) override {
        ++built;
        return TCapiDispatch::FormatRecordTrace(record, separator);
    }
    int built = 0;
};

// The recording layer always wants the trace, so this test needs a dispatcher that leaves that
// decision to the base class. Setting OnTrace is the only change between the two rounds: the count
// stays 0 for the first three messages and reaches 3 after the next three.
TEST(DispatchTraceTest, NoTraceTextIsBuiltWithoutATaker) {
    platform::MessageLoop loop;
    FakeCapi fake;
    TCapiInstance<CountingDispatch> capi;
    ASSERT_TRUE(capi.Register(1, 2, 2048));
    const auto handleSome = [&] {
        for (std::uint16_t n = 1; n <= 3; ++n) {
            // Needs a name of its own because the record refers into it; decoded refuses a
            // temporary.
            const auto message = rawMessage(kCommandInfo, kCapiInd, n, 1);
            TCapiMessageRecord record = decoded(message);
            capi.HandleMessage(record);
        }
    };
    handleSome();
    EXPECT_EQ(capi.built, 0) << "the trace is off";
    std::vector<std::string> lines;
    capi.OnTrace = [&](TComponent*, const std::string& text) { lines.push_back(text); };
    handleSome();
    EXPECT_EQ(capi.built, 3);
    EXPECT_FALSE(lines.empty());
}

}  // namespace
}  // namespace korvane::test
