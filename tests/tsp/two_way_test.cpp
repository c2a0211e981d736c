// The two-way variant's server window against the program's own end of the link (TTspClient
// of the daemon), both on the test's loop: connecting, make calls that the program takes or
// refuses, call states reported back, incoming calls and the checks of incoming records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daemon/links/tsp_client.h"
#include "tests/daemon/links/link_test_support.h"
#include "tests/tsp/tsp_test_support.h"
#include "tsp/server.h"

namespace korvane::tsp {
namespace {

using namespace tapi;
using testing::TapiRecorder;

// Connects a two-way TspServer with the program's TTspClient inside one process, both built on the
// same loop. Commands enter on the provider side through command(), the program side speaks
// through program_, and sendAs() writes raw records to the server window for cases that TTspClient
// would not produce. The program's handlers and the recorder's event hook append to one list,
// sequence_, so a test can check which side heard of something first. Most tests open program_
// before they place a call, since without a connected program a make call fails.
constexpr const char* kServerClass = "TestTspServer";
constexpr const char* kClientClass = "TestTspClient";

class TwoWayLink : public ::testing::Test {
  protected:
    // The initialisers use folder_ and loop_, which works because both are declared above server_
    // and program_. The window class names are set here, before any test calls Open(), so that
    // both ends use the same pair.
    TwoWayLink()
        : server_(TspVariant::TwoWay(),
                  LinkNames{"unused", kServerClass, kClientClass, folder_.path() / "k.ini"}),
          program_(nullptr, loop_) {
        line_.htLine = testing::tapiLine();
        line_.lpfnEventProc = TapiRecorder::event;
        line_.lpfnCompletionProc = TapiRecorder::completion;
        program_.TspServerClass = kServerClass;
        program_.TspClientClass = kClientClass;
        // Each request handler writes TSPERR_NOERROR into result, so the test's program agrees to
        // whatever reaches it. A refusal in these tests therefore comes from TTspClient or the
        // server and not from a handler.
        program_.OnMakeCall = [this](const std::string& number, std::int32_t& result) {
            sequence_.push_back("program make-call " + number);
            result = TSPERR_NOERROR;
        };
        program_.OnMakeCallComplete = [this](const std::string& number, std::int32_t& result) {
            sequence_.push_back("program complete " + number);
            result = TSPERR_NOERROR;
        };
        program_.OnDropCall = [this](const std::string&, std::int32_t& result) {
            sequence_.push_back("program drop");
            result = TSPERR_NOERROR;
        };
        program_.OnStateChange = [this](std::uint32_t state, std::int32_t&) {
            sequence_.push_back("program state " + std::to_string(state));
        };
        // The recorder calls this hook before it stores the event, at the moment the server
        // reports it. That makes its place in sequence_ comparable with the entries of the
        // program's handlers.
        recorder_.onEvent = [this](DWORD message, DWORD_PTR state) {
            if (message == LINE_CALLSTATE) {
                sequence_.push_back("tapi state " + std::to_string(state));
            }
        };
        EXPECT_EQ(server_.TSPInterface_Init(loop_), TSPERR_NOERROR);
        EXPECT_EQ(command(TSP_SETTSPDATA), TSPERR_NOERROR);
    }
    // sequence_ is the last member and so the first to be destroyed, while the handlers still
    // refer to it. Both ends are closed here, when it still exists.
    ~TwoWayLink() override {
        program_.Close();
        server_.TSPInterface_Done();
    }

    std::int32_t command(std::uint32_t function, std::uint32_t param = 0) {
        TSPCommand record{function, param, line_.number(), &line_};
        return server_.TSPInterface_OnCommand(TSP_MAGIC, record);
    }
    // All calls made here share one TAPI handle; the number and the generation are what differ
    // from call to call.
    void newCall(DRV_REQUESTID id, const std::string& number) {
        line_.htCall = testing::tapiCall();
        line_.hdCall = line_.callHandle();
        line_.setNumber(number);
        line_.dwPendingRequestID = id;
        ++line_.callGeneration;
    }
    // Plays any sender towards the server window. Delivery is checked apart from the answer, since
    // a refused record has still been delivered. When data is given it is sent as it stands, and
    // function is ignored.
    std::int32_t sendAs(const std::string& sender, std::uint32_t function,
                        std::vector<std::uint8_t> data = {}) {
        platform::CopyDataRequest request;
        request.sender = sender;
        request.dwData = TSP_MAGIC;
        request.data = data.empty() ? TSPMessage{function, 0, ""}.encode() : data;
        const auto answer = platform::sendCopyData(kServerClass, request);
        EXPECT_TRUE(answer.delivered()) << answer.error;
        return answer.result;
    }

    testing::RuntimeFolder folder_;
    platform::MessageLoop loop_;
    TapiRecorder recorder_;
    TSPLineData line_;
    TspServer server_;
    TTspClient program_;
    std::vector<std::string> sequence_;
};

TEST_F(TwoWayLink, TheProgramConnectsAndTakesTheNumberAsWritten) {
    EXPECT_TRUE(server_.GetClientWindow().empty());
    ASSERT_EQ(program_.Open(), TSPERR_NOERROR);
    EXPECT_TRUE(program_.IsConnected());
    EXPECT_EQ(server_.GetClientWindow(), kClientClass);
    // The refusal must not disturb the existing connection: a second window that asks to connect
    // gets an error and the first stays registered.
    EXPECT_EQ(sendAs("OtherWindow", TSP_CONNECT), TSPERR_ALREADYCONNECTED);
    EXPECT_EQ(server_.GetClientWindow(), kClientClass) << "the first client stays";

    newCall(31, "0221/123-456");
    // Unlike a failed make call, which returns kRequestCompleted, this one returns TSPERR_NOERROR
    // although its completion for request 31 has already been recorded.
    EXPECT_EQ(command(TSP_LINEMAKECALL), TSPERR_NOERROR);
    EXPECT_EQ(recorder_.completions(), (std::vector<std::pair<DRV_REQUESTID, LONG>>{{31, 0}}));
    EXPECT_EQ(sequence_, (std::vector<std::string>{"program make-call 0221/123-456",
                                                   "program complete 0221/123-456"}));
    EXPECT_TRUE(recorder_.states().empty()) << "the program reports the states itself";
}

TEST_F(TwoWayLink, TheProgramsCallStatesReachTapiInOrderAndADropEndsTheCall) {
    ASSERT_EQ(program_.Open(), TSPERR_NOERROR);
    newCall(1, "0301234");
    ASSERT_EQ(command(TSP_LINEMAKECALL), TSPERR_NOERROR);
    // The answer is 200 while the call has no state. After CONNECTED it is 456, which is 200 plus
    // 256, the value of that state, and after the drop it is 200 again.
    EXPECT_EQ(program_.SendCommand(TSP_LINEGETSTATE, 0, {}), 200);
    for (const std::uint32_t state : {tapi::LINECALLSTATE_DIALING, tapi::LINECALLSTATE_RINGBACK,
                                      tapi::LINECALLSTATE_CONNECTED}) {
        EXPECT_EQ(program_.SetCallState(state), TSPERR_NOERROR);
    }
    EXPECT_EQ(program_.SendCommand(TSP_LINEGETSTATE, 0, {}), 456);
    EXPECT_EQ(recorder_.states(),
              (std::vector<DWORD>{tapi::LINECALLSTATE_DIALING, tapi::LINECALLSTATE_RINGBACK,
                                  tapi::LINECALLSTATE_CONNECTED}));
    // Empties the list so that the comparison below holds only what the drop causes.
    sequence_.clear();
    line_.dwPendingRequestID = 2;
    EXPECT_EQ(command(TSP_LINEDROPCALL), kRequestCompleted);
    // The program hears of the drop first, and TAPI gets IDLE (1) after it.
    EXPECT_EQ(sequence_, (std::vector<std::string>{"program drop", "tapi state 1"}));
    EXPECT_EQ(recorder_.completions().back(), (std::pair<DRV_REQUESTID, LONG>{2, 0}));
    EXPECT_EQ(program_.SendCommand(TSP_LINEGETSTATE, 0, {}), 200);
    EXPECT_FALSE(program_.CallActive());
}

// The line states the program broadcasts reach the server window, which does not act on
// them: the call's state stays as the program reported it, and no other record comes of it.
TEST_F(TwoWayLink, TheServerWindowTakesTheLineStateNoticesWithoutActing) {
    EXPECT_EQ(program_.SendLineState(1, 5), TSPERR_NOSERVER) << "not connected yet";
    ASSERT_EQ(program_.Open(), TSPERR_NOERROR);
    newCall(1, "0301234");
    ASSERT_EQ(command(TSP_LINEMAKECALL), TSPERR_NOERROR);
    ASSERT_EQ(program_.SetCallState(tapi::LINECALLSTATE_CONNECTED), TSPERR_NOERROR);
    // The make call and CONNECTED have filled the list; from here on a single entry would mean
    // that a notice had set something off.
    sequence_.clear();
    EXPECT_EQ(program_.SendLineState(2, 0), 0);
    EXPECT_EQ(program_.SendLineState(1, 5), 0);
    EXPECT_EQ(recorder_.states(), std::vector<DWORD>{tapi::LINECALLSTATE_CONNECTED});
    EXPECT_TRUE(sequence_.empty());
    EXPECT_EQ(program_.SendCommand(TSP_LINEGETSTATE, 0, {}), 456);
}

TEST_F(TwoWayLink, ABusyOrAbsentProgramMakesTheCallFailWithNoDriver) {
    newCall(1, "0301234");
    // With nobody connected the request is still completed, with LINEERR_NODRIVER as its result.
    // The return value alone does not tell this from a drop that worked.
    EXPECT_EQ(command(TSP_LINEMAKECALL), kRequestCompleted) << "no program connected";
    EXPECT_EQ(recorder_.completions().back(),
              (std::pair<DRV_REQUESTID, LONG>{1, LINEERR_NODRIVER}));
    EXPECT_EQ(line_.htCall, nullptr);

    ASSERT_EQ(program_.Open(), TSPERR_NOERROR);
    newCall(2, "111");
    ASSERT_EQ(command(TSP_LINEMAKECALL), TSPERR_NOERROR);
    // The provider's call is closed without a drop; the program still has its call.
    newCall(3, "222");
    // The program side is still busy with "111", so "222" is refused even though the test's
    // handler would accept it. The provider then clears the call and its pending request, which
    // leaves the line free for another try.
    EXPECT_EQ(command(TSP_LINEMAKECALL), kRequestCompleted);
    EXPECT_EQ(recorder_.completions().back(),
              (std::pair<DRV_REQUESTID, LONG>{3, LINEERR_NODRIVER}));
    EXPECT_EQ(line_.htCall, nullptr);
    EXPECT_EQ(line_.dwPendingRequestID, 0u);
}

TEST_F(TwoWayLink, AStateSetFromTheProviderSideReachesTheProgramFirst) {
    ASSERT_EQ(program_.Open(), TSPERR_NOERROR);
    newCall(0, "1");
    EXPECT_EQ(command(TSP_LINESETSTATE, tapi::LINECALLSTATE_PROCEEDING), TSPERR_NOERROR);
    EXPECT_EQ(sequence_, (std::vector<std::string>{"program state 512", "tapi state 512"}));
    // A state that starts with the program goes to TAPI only. The list grows from two entries to
    // three; a fourth would be the state sent back to where it came from.
    EXPECT_EQ(program_.SetCallState(tapi::LINECALLSTATE_BUSY), TSPERR_NOERROR);
    EXPECT_EQ(sequence_.back(), "tapi state 64") << "no echo of the program's own state";
    EXPECT_EQ(sequence_.size(), 3u);
}

TEST_F(TwoWayLink, AnIncomingCallGetsTapisHandleAnEmptyNumberAndVoice) {
    ASSERT_EQ(program_.Open(), TSPERR_NOERROR);
    // recorder_.newCall is still null, so the recorder answers LINE_NEWCALL with a null handle.
    // The server must then give up the call and leave the line empty.
    EXPECT_EQ(program_.SendCommand(TSP_INCOMINGCALL, 0, "0301234"), TSPERR_TAPI_NOMEMORY)
        << "TAPI gave no handle";
    EXPECT_EQ(line_.htCall, nullptr);
    // From now on the recorder writes this handle through the pointer that comes with
    // LINE_NEWCALL, and the server has to keep it for the call's later events.
    recorder_.newCall = testing::tapiCall(2);
    EXPECT_EQ(program_.SendCommand(TSP_INCOMINGCALL, 0, ""), TSPERR_NOERROR);
    EXPECT_EQ(line_.htCall, testing::tapiCall(2));
    EXPECT_EQ(line_.hdCall, line_.callHandle());
    EXPECT_EQ(line_.number(), "");
    EXPECT_EQ(line_.dwOrigin, LINECALLORIGIN_UNAVAIL);
    EXPECT_EQ(line_.dwMediaMode, LINEMEDIAMODE_INTERACTIVEVOICE);
    EXPECT_EQ(program_.SendCommand(TSP_INCOMINGCALL, 0, "2"), TSPERR_CLIENT_BUSY)
        << "the line's one call is in use";
    EXPECT_EQ(program_.SetCallState(tapi::LINECALLSTATE_OFFERING), TSPERR_NOERROR);
    EXPECT_EQ(recorder_.events().back().call, testing::tapiCall(2));
    EXPECT_EQ(recorder_.events().back().param3, LINEMEDIAMODE_INTERACTIVEVOICE);
}

TEST_F(TwoWayLink, IncomingRecordsAreBoundedByTheirLength) {
    ASSERT_EQ(program_.Open(), TSPERR_NOERROR);
    // A full record has 136 bytes, 8 before the text and 128 of text. With 135 it is one short and
    // is refused before its content counts.
    EXPECT_EQ(sendAs(kClientClass, 0, std::vector<std::uint8_t>(135, 1)), TSPERR_INVALIDMSG);
    std::vector<std::uint8_t> full = TSPMessage{TSP_INCOMINGCALL, 0, ""}.encode();
    // encode() yields the full length even for an empty text, so this overwrites the whole text
    // field and leaves no terminating zero. A reader that relied on finding one would run past the
    // record.
    std::fill(full.begin() + 8, full.end(), '5');  // 128 characters, no zero
    recorder_.newCall = testing::tapiCall(2);
    // The text field holds at most 127 characters and a zero.
    EXPECT_EQ(sendAs(kClientClass, 0, full), TSPERR_NOERROR);
    EXPECT_EQ(line_.number(), std::string(127, '5'));
    // The accepted record has put a call on the line; the test takes it off by hand so that the
    // line is free again.
    line_.htCall = nullptr;
    EXPECT_EQ(sendAs(kClientClass, 77), TSPERR_UNKNOWNMSG);
    // Sender and command are ones the server knows, so the refusal can only come from the magic.
    platform::CopyDataRequest wrongMagic{kClientClass, 2974,
                                         TSPMessage{TSP_CONNECT, 0, ""}.encode()};
    EXPECT_EQ(platform::sendCopyData(kServerClass, wrongMagic).result, TSPERR_WRONGMAGIC);
    EXPECT_EQ(sendAs(kClientClass, TSP_DISCONNECT), TSPERR_NOERROR);
    // The first disconnect has removed the client, so the same request again finds none and gets
    // an error.
    EXPECT_EQ(sendAs(kClientClass, TSP_DISCONNECT), TSPERR_NOCLIENT);
}

}  // namespace
}  // namespace korvane::tsp
