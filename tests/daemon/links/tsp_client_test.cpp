// TTspClient against a fake provider server window on a thread of its own: connecting,
// call states, the checks of incoming records and the events they fire.

#include "daemon/links/tsp_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "tests/daemon/links/link_test_support.h"

namespace korvane {
namespace {

using testing::pumpUntil;

// Each name is used on both sides: the fake server registers kServerClass and sends its disconnect
// to kClientClass, while the client under test looks for the first and registers the second.
// FakeServer also compares the sender of each request it returns with kClientClass.
constexpr const char* kServerClass = "TestTSPServer";
constexpr const char* kClientClass = "TestTSPClient";

// The provider's server window, served by its own thread and loop.
class FakeServer {
  public:
    // Returns once the window exists: the thread builds loop and window, fulfils the promise and
    // then runs the loop, while the constructor waits on the future. Without that wait a test's
    // client.Open() could run before there is a server to find.
    FakeServer() {
        std::promise<void> started;
        thread_ = std::thread([&] {
            platform::MessageLoop loop;
            // The loop lives on the thread's stack, so this pointer is good only until run()
            // returns, which happens after the destructor's quit().
            loop_ = &loop;
            window_ = std::make_unique<platform::CopyDataWindow>(
                kServerClass, loop, [this](const platform::CopyDataRequest& request) {
                    if (leaveOnConnect_ &&
                        TSPMessage::decode(request.data).Function == TSP_CONNECT) {
                        // Must come before the lock below: leave() takes the same mutex to store
                        // its result, and std::mutex is not recursive, so calling it under the
                        // lock would deadlock.
                        leave();
                    }
                    std::lock_guard guard(mutex_);
                    requests_.push_back(request);
                    return answer_;
                });
            started.set_value();
            loop.run();
            // The window is destroyed on the thread that made it and while the loop it was built
            // with still exists.
            window_.reset();
        });
        started.get_future().get();
    }
    // Quit comes first, because the thread ends only when run() returns; a join before it would
    // wait forever.
    ~FakeServer() {
        loop_->quit();
        thread_.join();
    }

    // From now on the server leaves while it answers a connect: its disconnect reaches the
    // client before the connect's answer, as a provider that shuts down at that moment does.
    void leaveOnConnect() { leaveOnConnect_ = true; }
    // The client's answer to that disconnect.
    std::int32_t disconnectAnswer() {
        std::lock_guard guard(mutex_);
        return disconnectAnswer_;
    }

    void setAnswer(std::int32_t answer) {
        std::lock_guard guard(mutex_);
        answer_ = answer;
    }
    // Decodes the collected requests in order of arrival, so tests can index them: the connect of
    // Open() is the first. Each request is also checked for its magic, sender and size, so a badly
    // framed one fails whichever test asks for the records.
    std::vector<TSPMessage> records() {
        std::lock_guard guard(mutex_);
        std::vector<TSPMessage> result;
        for (const auto& request : requests_) {
            if (request.dwData == kTspLineStateNotice) {
                continue;  // no TSP message: notices()
            }
            EXPECT_EQ(request.dwData, kTspCopyDataMagic);
            EXPECT_EQ(request.sender, kClientClass);
            EXPECT_EQ(request.data.size(), kTspMessageSize);
            result.push_back(TSPMessage::decode(request.data));
        }
        return result;
    }

    // The line-state notices among the requests, as (line, call state).
    std::vector<std::pair<std::uint32_t, std::int32_t>> notices() {
        std::lock_guard guard(mutex_);
        std::vector<std::pair<std::uint32_t, std::int32_t>> result;
        for (const auto& request : requests_) {
            if (request.dwData == kTspLineStateNotice) {
                EXPECT_EQ(request.sender, kClientClass);
                EXPECT_EQ(request.data.size(), kTspLineStateNoticeSize);
                const auto notice = TSPLineStateNotice::decode(request.data);
                result.emplace_back(notice.Line, notice.CallState);
            }
        }
        return result;
    }

  private:
    // Runs on the server's thread inside the handler of the client's connect, so the client is
    // still waiting for that answer when this disconnect reaches it. The send itself waits for the
    // client's reply, and the mutex is taken only afterwards, to store it.
    void leave() {
        TSPMessage message;
        message.Function = TSP_DISCONNECT;
        platform::CopyDataRequest request;
        request.sender = kServerClass;
        request.dwData = kTspCopyDataMagic;
        request.data = message.encode();
        const auto answer = platform::sendCopyData(kClientClass, request);
        std::lock_guard guard(mutex_);
        // -1 marks a disconnect that was not delivered; it is also the starting value, so a test
        // can't mistake "never sent" for the client's acceptance.
        disconnectAnswer_ = answer.delivered() ? answer.result : -1;
    }

    std::thread thread_;
    platform::MessageLoop* loop_ = nullptr;
    std::unique_ptr<platform::CopyDataWindow> window_;
    std::mutex mutex_;
    std::vector<platform::CopyDataRequest> requests_;
    std::int32_t answer_ = TSPERR_NOERROR;
    // Atomic because the test thread sets it while the server's thread reads it outside the mutex.
    std::atomic<bool> leaveOnConnect_{false};
    std::int32_t disconnectAnswer_ = -1;
};

// The client and its loop belong to the test's thread; a FakeServer, where a test makes one,
// answers from its own. The callbacks only append to changes, as (connected, active), and to
// errors, as (operation, code), so tests can compare whole sequences. The loop is declared before
// the client because the client is constructed with it.
class TspClientTest : public ::testing::Test {
  protected:
    TspClientTest() : client(nullptr, loop) {
        client.TspServerClass = kServerClass;
        client.TspClientClass = kClientClass;
        client.OnConnectChange = [this](bool connected, bool active) {
            changes.emplace_back(connected, active);
        };
        client.OnError = [this](const std::string& operation, std::int32_t code) {
            errors.emplace_back(operation, code);
        };
    }

    // A record from the server, as the client window receives it.
    std::int32_t transmit(std::uint32_t function, std::uint32_t param = 0,
                          const std::string& text = {}, std::uint32_t dwData = kTspCopyDataMagic) {
        // Calls OnTransmit directly, with no window or second thread between: handlers have run by
        // the time it returns, and the return value is the answer a server would get. Passing
        // another dwData tests the magic check.
        TSPMessage message;
        message.Function = function;
        message.dwParam1 = param;
        message.szText = text;
        return client.OnTransmit(kServerClass, dwData, message.encode());
    }

    testing::RuntimeFolder runtime;
    platform::MessageLoop loop;
    TTspClient client;
    std::vector<std::pair<bool, bool>> changes;
    std::vector<std::pair<std::string, std::int32_t>> errors;
};

TEST_F(TspClientTest, OpenWithoutServerKeepsTheWindowAndReportsNoServer) {
    // Open succeeds although its connect fails: the failure is reported only through OnError, and
    // the window stays so that a provider can connect later. An explicit Connect, below, returns
    // the error itself.
    EXPECT_EQ(client.Open(), TSPERR_NOERROR);
    EXPECT_EQ(client.GetWindow(), kClientClass);
    EXPECT_TRUE(platform::findCopyDataWindow(kClientClass));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(changes, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_EQ(errors, (std::vector<std::pair<std::string, std::int32_t>>{
                          {"TTspClient.Connect", TSPERR_NOSERVER}}));
    EXPECT_EQ(client.Connect(), TSPERR_NOSERVER);
    EXPECT_EQ(client.ErrorCode(), TSPERR_NOSERVER);
}

TEST_F(TspClientTest, ConnectsToTheServerAndReportsCallStates) {
    FakeServer server;
    ASSERT_EQ(client.Open(), TSPERR_NOERROR);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.GetServerWindow(), kServerClass);
    EXPECT_EQ(client.SetCallState(LINECALLSTATE_DISCONNECTED), TSPERR_NOERROR);
    // Refused before anything is sent, which is why the server has just two records: the connect
    // and the valid state.
    EXPECT_EQ(client.SetCallState(8), TSPERR_INVALIDPARAM);
    const auto records = server.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Function, TSP_CONNECT);
    EXPECT_EQ(records[0].dwParam1, 0u);
    EXPECT_EQ(records[1].Function, TSP_LINESETSTATE);
    EXPECT_EQ(records[1].dwParam1, LINECALLSTATE_DISCONNECTED);
}

// Line states go to the connected server window as notices of their own: the line and the
// call state, 32 bits each, little-endian.
TEST_F(TspClientTest, LineStatesGoToTheConnectedServerAsNotices) {
    FakeServer server;
    // Before Open this answers TSPERR_NOSERVER, unlike Connect, Disconnect and SendCommand, which
    // answer TSPERR_NOTINITIALISED without a window.
    EXPECT_EQ(client.SendLineState(1, 5), TSPERR_NOSERVER) << "no window, no server";
    ASSERT_EQ(client.Open(), TSPERR_NOERROR);
    EXPECT_EQ(client.SendLineState(1, 5), TSPERR_NOERROR);  // the fake server's answer
    // The call state is signed: -1 must come back from the notice as -1.
    EXPECT_EQ(client.SendLineState(2, -1), TSPERR_NOERROR);
    EXPECT_EQ(server.notices(),
              (std::vector<std::pair<std::uint32_t, std::int32_t>>{{1, 5}, {2, -1}}));
    const std::vector<std::uint8_t> wire{2, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ((TSPLineStateNotice{2, 7}.encode()), wire);
    // Seven bytes are one short of the two 32-bit fields, and decoding throws instead of reading a
    // partial notice.
    EXPECT_THROW(TSPLineStateNotice::decode(std::vector<std::uint8_t>(7, 0)), ERecordError);
}

// A server that leaves while the client's connect waits for its answer: its disconnect is
// served meanwhile (as a send waiting for its answer serves the sends made to it), and the
// connect's answer that follows does not make the client take the server that has gone. The
// next provider's connect is then accepted.
TEST_F(TspClientTest, AServerThatLeavesWhileAnsweringTheConnectIsNotKept) {
    FakeServer server;
    // Has to be set before Open, since Open sends the connect that triggers it. The order is then:
    // connect sent, disconnect received and accepted, connect answered with TSPERR_NOERROR. The
    // client must still end up without a server and report TSPERR_NOSERVER.
    server.leaveOnConnect();
    ASSERT_EQ(client.Open(), TSPERR_NOERROR);
    EXPECT_EQ(server.disconnectAnswer(), TSPERR_NOERROR);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetServerWindow(), "");
    EXPECT_EQ(changes.back(), std::make_pair(false, false));
    EXPECT_EQ(errors, (std::vector<std::pair<std::string, std::int32_t>>{
                          {"TTspClient.Connect", TSPERR_NOSERVER}}));

    EXPECT_EQ(transmit(TSP_CONNECT), TSPERR_NOERROR);
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(TspClientTest, ALongTextIsSentAsItsFirst127Characters) {
    FakeServer server;
    ASSERT_EQ(client.Open(), TSPERR_NOERROR);
    // The caller gets TSPERR_NOERROR, so nothing tells it that 73 of the 200 characters were cut
    // off.
    EXPECT_EQ(client.SendCommand(TSP_LINEMAKECALL_COMPLETE, 0, std::string(200, '7')),
              TSPERR_NOERROR);
    EXPECT_EQ(server.records().back().szText, std::string(127, '7'));
}

TEST_F(TspClientTest, CloseDropsTheCallAndDisconnects) {
    FakeServer server;
    ASSERT_EQ(client.Open(), TSPERR_NOERROR);
    // Makes a call active, so that Close has one to drop.
    EXPECT_EQ(transmit(TSP_ANSWERCALL), TSPERR_NOERROR);
    EXPECT_TRUE(client.CallActive());
    EXPECT_EQ(client.Close(), TSPERR_NOERROR);
    EXPECT_EQ(client.GetWindow(), "");
    EXPECT_FALSE(platform::findCopyDataWindow(kClientClass));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sent;
    for (const auto& record : server.records()) {
        sent.emplace_back(record.Function, record.dwParam1);
    }
    // The order matters: the call is ended first, as disconnected and then idle, and the
    // disconnect goes last, while the server is still connected to hear of both states.
    EXPECT_EQ(sent, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                        {TSP_CONNECT, 0},
                        {TSP_LINESETSTATE, LINECALLSTATE_DISCONNECTED},
                        {TSP_LINESETSTATE, LINECALLSTATE_IDLE},
                        {TSP_DISCONNECT, 0}}));
    // With the window already gone, a second Close is answered with this code and not with
    // success.
    EXPECT_EQ(client.Close(), TSPERR_ALREADYCONNECTED);
}

TEST_F(TspClientTest, IncomingRecordsAreChecked) {
    ASSERT_EQ(client.Open(), TSPERR_NOERROR);
    // The function is a valid one here, so only the wrong magic can cause the refusal.
    EXPECT_EQ(transmit(TSP_CONNECT, 0, {}, 2974), TSPERR_WRONGMAGIC);
    EXPECT_EQ(transmit(14), TSPERR_UNKNOWNMSG);
    EXPECT_EQ(transmit(TSP_LINECLOSECALL), TSPERR_UNKNOWNMSG);
    EXPECT_EQ(transmit(0), TSPERR_UNKNOWNMSG);
    // All zeros would also mean function 0, which is answered TSPERR_UNKNOWNMSG above; getting
    // TSPERR_INVALIDMSG shows that the length is checked before the function.
    const std::vector<std::uint8_t> shortRecord(100, 0);
    EXPECT_EQ(client.OnTransmit(kServerClass, kTspCopyDataMagic, shortRecord), TSPERR_INVALIDMSG);
    EXPECT_EQ(transmit(TSP_DISCONNECT), TSPERR_NOSERVER);
}

TEST_F(TspClientTest, TheServerConnectsAndAsksForACall) {
    ASSERT_EQ(client.Open(), TSPERR_NOERROR);
    std::vector<std::string> calls;
    client.OnMakeCall = [&](const std::string& text, std::int32_t& result) {
        calls.push_back(text);
        // The text is stored before the size is read, so the first request sees size 1 and is
        // refused, and the second sees 2 and is accepted.
        result = calls.size() == 1 ? TSPERR_CLIENT_UNAVAIL : TSPERR_NOERROR;
    };
    EXPECT_EQ(transmit(TSP_CONNECT), TSPERR_NOERROR);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.GetServerWindow(), kServerClass);
    // A connect is refused while a server is already connected.
    EXPECT_EQ(transmit(TSP_CONNECT), TSPERR_INVALIDMSG);

    // A handler that leaves the result at 11 leaves the call inactive.
    EXPECT_EQ(transmit(TSP_LINEMAKECALL, 0, "0301234"), TSPERR_CLIENT_UNAVAIL);
    EXPECT_FALSE(client.CallActive());
    EXPECT_EQ(transmit(TSP_LINEMAKECALL, 0, "0301234"), TSPERR_NOERROR);
    EXPECT_TRUE(client.CallActive());
    // A second request while a call is active is answered busy without the handler.
    EXPECT_EQ(transmit(TSP_LINEMAKECALL, 0, "999"), TSPERR_CLIENT_BUSY);
    // Two entries for three requests: "999" never reached the handler.
    EXPECT_EQ(calls, (std::vector<std::string>{"0301234", "0301234"}));

    std::string dropped;
    client.OnDropCall = [&](const std::string& text, std::int32_t& result) {
        dropped = text;
        result = TSPERR_NOERROR;
    };
    EXPECT_EQ(transmit(TSP_LINEDROPCALL, 0, "bye"), TSPERR_NOERROR);
    EXPECT_EQ(dropped, "bye");
    EXPECT_FALSE(client.CallActive());
    // Dropping the call clears only the active flag; the connection stays until the disconnect
    // below.
    EXPECT_EQ(changes.back(), std::make_pair(true, false));
    EXPECT_EQ(transmit(TSP_DISCONNECT), TSPERR_NOERROR);
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(TspClientTest, MarkedRequestsGoToTheSpecialHandlers) {
    ASSERT_EQ(client.Open(), TSPERR_NOERROR);
    std::vector<std::string> special;
    client.OnMakeCallSpecial = [&](const std::string& text, std::int32_t& result) {
        special.push_back("make " + text);
        result = TSPERR_NOERROR;
    };
    // Leaves the result untouched, so the answer below is the preset one, TSPERR_CLIENT_UNAVAIL. A
    // drop handler has to set TSPERR_NOERROR itself to report success.
    client.OnDropCallSpecial = [&](const std::string& text, std::int32_t&) {
        special.push_back("drop " + text);
    };
    // A marked request that reached the ordinary handler would fail the test here.
    client.OnMakeCall = [&](const std::string&, std::int32_t&) { ADD_FAILURE(); };
    EXPECT_EQ(transmit(TSP_LINEMAKECALL, kTspSpecialRequest, "a"), TSPERR_NOERROR);
    EXPECT_EQ(transmit(TSP_LINEDROPCALL, kTspSpecialRequest, "b"), TSPERR_CLIENT_UNAVAIL);
    EXPECT_EQ(special, (std::vector<std::string>{"make a", "drop b"}));
    EXPECT_FALSE(client.CallActive());
}

TEST_F(TspClientTest, StateChangesAndCompletion) {
    ASSERT_EQ(client.Open(), TSPERR_NOERROR);
    std::uint32_t state = 0;
    // This handler doesn't set the result either, yet the answer is TSPERR_NOERROR: for state
    // changes the preset result is success, unlike for making or dropping a call.
    client.OnStateChange = [&](std::uint32_t s, std::int32_t&) { state = s; };
    std::string completed;
    client.OnMakeCallComplete = [&](const std::string& text, std::int32_t&) { completed = text; };
    EXPECT_EQ(transmit(TSP_LINESETSTATE, 256), TSPERR_NOERROR);
    EXPECT_EQ(state, 256u);
    // A text that fills its field without a terminator is cut to its 127 characters.
    auto record = TSPMessage{TSP_LINEMAKECALL_COMPLETE, 0, {}}.encode();
    // The text begins at byte 8, after the two 32-bit fields; filling to the end leaves no zero
    // byte in it.
    std::fill(record.begin() + 8, record.end(), 'n');
    // Bytes beyond the record are accepted and ignored: no 'x' shows up in the completed text,
    // whereas a record that is too short is refused.
    record.resize(200, 'x');
    EXPECT_EQ(client.OnTransmit(kServerClass, kTspCopyDataMagic, record), TSPERR_NOERROR);
    EXPECT_EQ(completed, std::string(127, 'n'));
}

TEST_F(TspClientTest, RecordsArriveThroughTheWindowOnTheMainThread) {
    ASSERT_EQ(client.Open(), TSPERR_NOERROR);
    std::thread::id handledOn;
    client.OnStateChange = [&](std::uint32_t, std::int32_t& result) {
        handledOn = std::this_thread::get_id();
        // A value unlike the results used elsewhere, so finding it in the sender's answer proves
        // that the handler's own result travelled back through the window.
        result = 77;
    };
    TSPMessage message;
    message.Function = TSP_LINESETSTATE;
    message.dwParam1 = 64;
    platform::CopyDataRequest request;
    request.sender = kServerClass;
    request.dwData = kTspCopyDataMagic;
    request.data = message.encode();
    // The send waits for its answer, and that answer comes from this thread's loop. It therefore
    // runs on another thread while this one pumps until the future is ready.
    auto answer = std::async(std::launch::async,
                             [&] { return platform::sendCopyData(kClientClass, request); });
    ASSERT_TRUE(pumpUntil(loop, [&] {
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    const auto result = answer.get();
    EXPECT_TRUE(result.delivered()) << result.error;
    EXPECT_EQ(result.result, 77);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST_F(TspClientTest, WithoutWindowEverythingIsNotInitialised) {
    EXPECT_EQ(client.Connect(), TSPERR_NOTINITIALISED);
    EXPECT_EQ(client.Disconnect(), TSPERR_NOTINITIALISED);
    EXPECT_EQ(client.SendCommand(TSP_LINESETSTATE, 1, {}), TSPERR_NOTINITIALISED);
    // Even a well-formed connect handed straight to OnTransmit is refused as long as no window is
    // open.
    EXPECT_EQ(transmit(TSP_CONNECT), TSPERR_NOTINITIALISED);
}

TEST_F(TspClientTest, TracesEachOperation) {
    std::vector<std::string> lines;
    client.OnTrace = [&](TComponent*, const std::string& text) { lines.push_back(text); };
    // No window is open here, yet the result is TSPERR_INVALIDPARAM and not TSPERR_NOTINITIALISED:
    // the state is checked first. The trace has one line on entry and one with the result by name.
    client.SetCallState(3);
    EXPECT_EQ(lines, (std::vector<std::string>{"SetCallState - enter",
                                               "SetCallState returned TSPERR_INVALIDPARAM"}));
}

}  // namespace
}  // namespace korvane
