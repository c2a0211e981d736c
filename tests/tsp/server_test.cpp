// The server window of the one-way variant, driven on the test's own loop: the checks of
// each command, the call states it accepts, late states of earlier calls, and its trace.

#include "tsp/server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/localipc/mailslot_socket.h"
#include "tests/daemon/links/link_test_support.h"
#include "tests/tsp/tsp_test_support.h"
#include "tsp/trace.h"

namespace korvane::tsp {
namespace {

using namespace tapi;
using testing::TapiRecorder;

// Drives a one-way TspServer through its command entry and reads the outcome from the returned
// code, the shared TSPLineData, the callbacks that TapiRecorder collected and the trace lines. A
// test puts a call on the line with newCall() and hands over records with command(), and the
// callbacks that belong to a command come while it runs. States that the server posts arrive only
// when the test turns loop_. A test can therefore drop or replace a call while a state for it is
// still waiting.
constexpr const char* kServerSlot = "KorvaneTest\\ServerSlot";

// The trace callback is a lambda without captures, so it can reach its lines only through static
// storage. The list is shared by all tests of the fixture in one process, which is why the
// constructor empties it.
std::vector<std::string>& traceLines() {
    static std::vector<std::string> lines;
    return lines;
}

class OneWayServer : public ::testing::Test {
  protected:
    // The callbacks go into line_ before the first command, because every record carries a pointer
    // to that line. TSP_SETTSPDATA follows Init in each test, so the tests start with a server
    // that already knows the line. The checks are EXPECT since gtest's ASSERT macros cannot be
    // used in a constructor.
    OneWayServer() : server_(TspVariant::OneWay(), LinkNames{kServerSlot, "S", "C", {}}) {
        line_.htLine = testing::tapiLine();
        line_.lpfnEventProc = TapiRecorder::event;
        line_.lpfnCompletionProc = TapiRecorder::completion;
        traceLines().clear();
        SetTraceProc([](const char* line) { traceLines().emplace_back(line); });
        EXPECT_EQ(server_.TSPInterface_Init(loop_), TSPERR_NOERROR);
        EXPECT_EQ(command(TSP_SETTSPDATA), TSPERR_NOERROR);
    }
    ~OneWayServer() override { SetTraceProc(nullptr); }

    std::int32_t command(std::uint32_t function, std::uint32_t param = 0,
                         std::uintptr_t magic = TSP_MAGIC) {
        TSPCommand record{function, param, line_.number(), &line_};
        return server_.TSPInterface_OnCommand(magic, record);
    }
    // A new outgoing call on the line, as TSPI_lineMakeCall makes it.
    void newCall(DRV_REQUESTID id, int which) {
        line_.htCall = testing::tapiCall(which);
        line_.hdCall = line_.callHandle();
        line_.idleReported = false;
        // Each call gets a number of its own, so a second call on the same line differs from the
        // first in more than its handle.
        ++line_.callGeneration;
        line_.setNumber("0301234");
        line_.dwPendingRequestID = id;
    }
    // Compares whole lines, prefix and leading blanks included, and says nothing about order or
    // how often a line came.
    bool traced(const std::string& text) const {
        for (const auto& line : traceLines()) {
            if (line == "TSPSRV: " + text) {
                return true;
            }
        }
        return false;
    }

    testing::RuntimeFolder folder_;
    platform::MessageLoop loop_;
    TapiRecorder recorder_;
    TSPLineData line_;
    TspServer server_;
    platform::MailslotServer program_{kServerSlot};
};

TEST_F(OneWayServer, CommandsAreCheckedAndAnsweredByCode) {
    line_.dwCallState = LINECALLSTATE_CONNECTED;
    EXPECT_EQ(command(TSP_LINEDROPCALL, 0, 2974), TSPERR_WRONGMAGIC);
    EXPECT_EQ(line_.dwCallState, LINECALLSTATE_CONNECTED) << "nothing changed";
    EXPECT_EQ(command(TSP_GETINFO, 1), TSPERR_UNKNOWNMSG) << "even though the ping went out";
    // A command with a name can be as unknown to this server as the bare number 99.
    EXPECT_EQ(command(TSP_LINEDIAL), TSPERR_UNKNOWNMSG);
    EXPECT_EQ(command(99), TSPERR_UNKNOWNMSG);
    EXPECT_EQ(command(TSP_LINESETSTATE, LINECALLSTATE_CONNECTED), TSPERR_INVALIDPARAM)
        << "the line has no call";
    newCall(0, 0);
    // Now the line has a call, so it is the state itself that is refused. 0x3 has two state bits
    // set at once (IDLE and OFFERING) and 0 has none; a valid state is a single one.
    for (const DWORD state : {LINECALLSTATE_DIALTONE, LINECALLSTATE_SPECIALINFO, 0x3u, 0u}) {
        EXPECT_EQ(server_.TSPInterface_SetCallState(false, state, 0), TSPERR_INVALIDPARAM) << state;
    }
    EXPECT_TRUE(recorder_.events().empty());
    EXPECT_EQ(command(TSP_LINESETSTATE, LINECALLSTATE_RINGBACK), TSPERR_NOERROR);
    EXPECT_EQ(recorder_.states(), (std::vector<DWORD>{LINECALLSTATE_RINGBACK}));

    EXPECT_TRUE(traced("TSPInterface_OnCommand - enter"));
    EXPECT_TRUE(traced("Command received from TSP"));
    EXPECT_TRUE(traced("  Funktion = TSP_GETINFO"));
    EXPECT_TRUE(traced("  dwParam1 = 1"));
    EXPECT_TRUE(traced("TSPInterface_OnCommand returned TSPERR_WRONGMAGIC"));
    EXPECT_TRUE(traced("linedata is NULL !") == false);

    // After Done both entries refuse to work, whatever the line still holds.
    server_.TSPInterface_Done();
    EXPECT_EQ(command(TSP_LINEMAKECALL), TSPERR_NOTINITIALISED);
    EXPECT_EQ(server_.TSPInterface_Connect(), TSPERR_NOTINITIALISED);
}

TEST_F(OneWayServer, TheMakeCallCompletesWithTheRequestMarkAndDropsReportIdleAsOne) {
    newCall(21, 0);
    EXPECT_EQ(command(TSP_LINEMAKECALL), kRequestCompleted);
    // The request mark has no name in the trace and so appears as a number: 0x3e8 is 1000.
    EXPECT_TRUE(traced("TSPInterface_OnCommand returned 0x000003e8"));
    EXPECT_EQ(line_.dwPendingRequestID, 0u);
    EXPECT_EQ(recorder_.states(), (std::vector<DWORD>{LINECALLSTATE_CONNECTED}));
    // DISCONNECTED was only posted by the make call, so the recorder has it after the loop has run
    // and not before.
    loop_.processMessages();
    EXPECT_EQ(recorder_.states(),
              (std::vector<DWORD>{LINECALLSTATE_CONNECTED, LINECALLSTATE_DISCONNECTED}));
    // The drop is a request of its own on the same call. It must complete 22 and leave the
    // finished 21 alone.
    line_.dwPendingRequestID = 22;
    EXPECT_EQ(command(TSP_LINEDROPCALL), kRequestCompleted);
    EXPECT_EQ(recorder_.events().back().param1, LINECALLSTATE_IDLE);
    EXPECT_EQ(line_.dwCallState, 0u);
    EXPECT_EQ(recorder_.completions(),
              (std::vector<std::pair<DRV_REQUESTID, LONG>>{{21, 0}, {22, 0}}));
    EXPECT_EQ(command(TSP_LINEDROPCALL), TSPERR_NOERROR) << "nothing pending: nothing completed";
}

// The DISCONNECTED that the server posts for a call must not reach the call after it.
TEST_F(OneWayServer, AStatePostedForAnEarlierCallNeverReachesTheNextOne) {
    newCall(1, 0);
    ASSERT_EQ(command(TSP_LINEMAKECALL), kRequestCompleted);
    // Before the comm thread returns to its loop, the call is dropped and the next placed.
    line_.dwPendingRequestID = 2;
    ASSERT_EQ(command(TSP_LINEDROPCALL), kRequestCompleted);
    newCall(3, 1);
    ASSERT_EQ(command(TSP_LINEMAKECALL), kRequestCompleted);
    // The first call's DISCONNECTED was posted before its drop and could come out here, next to
    // the second call's.
    loop_.processMessages();
    // Handle and state are compared in pairs, since a late DISCONNECTED delivered under the second
    // call's handle would not show in the states alone.
    std::vector<std::pair<HTAPICALL, DWORD>> seen;
    for (const auto& e : recorder_.events()) {
        seen.emplace_back(e.call, static_cast<DWORD>(e.param1));
    }
    const std::vector<std::pair<HTAPICALL, DWORD>> want = {
        {testing::tapiCall(0), LINECALLSTATE_CONNECTED},
        {testing::tapiCall(0), LINECALLSTATE_IDLE},
        {testing::tapiCall(1), LINECALLSTATE_CONNECTED},
        {testing::tapiCall(1), LINECALLSTATE_DISCONNECTED},
    };
    EXPECT_EQ(seen, want);
}

// No second call follows here, so the drop by itself has to make the waiting DISCONNECTED stale.
TEST_F(OneWayServer, AStatePostedBeforeADropDoesNotFollowTheIdle) {
    newCall(1, 0);
    ASSERT_EQ(command(TSP_LINEMAKECALL), kRequestCompleted);
    line_.dwPendingRequestID = 2;
    ASSERT_EQ(command(TSP_LINEDROPCALL), kRequestCompleted);
    loop_.processMessages();
    EXPECT_EQ(recorder_.states(),
              (std::vector<DWORD>{LINECALLSTATE_CONNECTED, LINECALLSTATE_IDLE}));
}

TEST_F(OneWayServer, AnAnswerRequestFailsWithNoDriverAndClearsTheCall) {
    newCall(8, 0);
    // kRequestCompleted says only that the completion callback has run. Whether the request
    // succeeded is in the result passed to that callback, here LINEERR_NODRIVER.
    EXPECT_EQ(command(TSP_ANSWERCALL), kRequestCompleted);
    EXPECT_EQ(recorder_.completions().back(),
              (std::pair<DRV_REQUESTID, LONG>{8, LINEERR_NODRIVER}));
    EXPECT_EQ(line_.htCall, nullptr);
}

TEST(ProviderTrace, ResultsByNameOrInHexadecimal) {
    static std::vector<std::string> lines;
    lines.clear();  // a repeated run starts afresh
    SetTraceProc([](const char* line) { lines.emplace_back(line); });
    // TraceReturn hands its value back. 23 is traced by name and 9 with an empty one, while 456
    // (0x1c8) and -1 (all bits set) appear in hexadecimal.
    EXPECT_EQ(TraceReturn("R", 23), 23);
    TraceReturn("R", 9);
    TraceReturn("R", 456);
    TraceReturn("R", -1);
    TraceLine(std::string(200, 'x'));
    SetTraceProc(nullptr);
    TraceLine("nowhere");
    // Four results and the long line make five; "nowhere" came after the callback was removed and
    // is not among them.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "TSPSRV: R returned TSPERR_TAPI_NOMEMORY");
    EXPECT_EQ(lines[1], "TSPSRV: R returned ");
    EXPECT_EQ(lines[2], "TSPSRV: R returned 0x000001c8");
    EXPECT_EQ(lines[3], "TSPSRV: R returned 0xffffffff");
    EXPECT_EQ(lines[4].size(), 128u);
}

}  // namespace
}  // namespace korvane::tsp
