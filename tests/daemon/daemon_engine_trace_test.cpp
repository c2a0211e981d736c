// The CAPI engine's log lines reach the windows through the daemon as trace notices of the
// service "CAPI": only while the trace is on, a window is registered and the trace is not
// silenced, so that a call with the trace off costs the engine no formatting. Lines traced
// on another thread reach the windows on the window thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "foundation/trace.h"
#include "tests/daemon/daemon_call_fixture.h"

namespace korvane::test {
namespace {

class DaemonEngineTraceTest : public DaemonCallTest {
  public:
    ~DaemonEngineTraceTest() override { StopDebug(); }

    TDaemonEngine& engine() { return daemon->Engine(); }
    // The texts of the engine's trace notices, in order.
    std::vector<std::string> engineTraces() const {
        std::vector<std::string> out;
        for (const auto& m : window.of(WM_DAEMON_TRACE)) {
            if (m.text1 == "CAPI") {
                out.push_back(m.text2);
            }
        }
        return out;
    }
    static bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
            return text.find(part) != std::string::npos;
        });
    }
    // One outgoing call, connected and hung up.
    void placeAndEndCall() {
        ASSERT_NE(connectedCall("200"), 0u);
        hangUpAllLines();
        loop.processMessages();
    }
};

TEST_F(DaemonEngineTraceTest, WithTheTraceOnACallsMessagesReachTheWindowsAsCapiTraces) {
    StartDebug();
    start();
    placeAndEndCall();
    const std::vector<std::string> traces = engineTraces();
    for (const char* message : {"CONNECT_REQ", "CONNECT_CONF", "CONNECT_ACTIVE_IND",
                                "DISCONNECT_REQ", "DISCONNECT_IND"}) {
        EXPECT_TRUE(anyContains(traces, message)) << message;
    }
    // Each notice is sent, with both texts readable while the window handles it.
    for (const auto& m : window.of(WM_DAEMON_TRACE)) {
        EXPECT_NE(m.wParam, 0u);
        EXPECT_NE(m.lParam, 0);
    }
    // The daemon leaves writing the trace file to the windows: the engine's lines are not
    // in it (the test's window writes nothing).
    for (const std::string& line : traceLines()) {
        EXPECT_EQ(line.find("CONNECT_REQ"), std::string::npos) << line;
    }
}

TEST_F(DaemonEngineTraceTest, SilencedOrWithTheTraceOffNoEngineLineReachesTheWindows) {
    start();
    struct Case {
        const char* what;
        bool traceOn;
        bool silenced;
    };
    const Case cases[] = {{"trace off", false, false}, {"silenced", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StopDebug();
        if (c.traceOn) {
            StartDebug();
        }
        engine().SetTraceSilence(c.silenced);
        EXPECT_FALSE(engine().TraceWanted());
        window.seen.clear();
        placeAndEndCall();
        EXPECT_EQ(engineTraces().size(), 0u);
        // The daemon's own lines are not silenced.
        daemon->TspTrace("own line");
        EXPECT_EQ(window.of(WM_DAEMON_TRACE).size(), c.traceOn ? 1u : 0u);
    }
}

TEST_F(DaemonEngineTraceTest, TheEngineFormatsItsTraceOnlyWhileSomeoneTakesIt) {
    struct Case {
        const char* what;
        bool traceOn;
        bool windowRegistered;
        bool silenced;
        bool handler;  // an OnTrace handler of the engine
        bool wanted;
    };
    const Case cases[] = {
        {"trace on, a window", true, true, false, false, true},
        {"trace off", false, true, false, false, false},
        {"no window", true, false, false, false, false},
        {"silenced", true, true, true, false, false},
        {"silenced, but a handler", true, true, true, true, true},
        {"trace off, but a handler", false, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StopDebug();
        if (c.traceOn) {
            StartDebug();
        }
        daemon->UnregisterClientWindow(window.handle());
        if (c.windowRegistered) {
            daemon->RegisterClientWindow(window.handle());
        }
        engine().SetTraceSilence(c.silenced);
        std::vector<std::string> handled;
        engine().OnTrace = nullptr;
        if (c.handler) {
            engine().OnTrace = [&](TComponent*, const std::string& text) {
                handled.push_back(text);
            };
        }
        EXPECT_EQ(engine().TraceWanted(), c.wanted);

        loop.processMessages();
        window.seen.clear();
        engine().Trace("a line");
        EXPECT_EQ(engineTraces().size(), c.traceOn && c.windowRegistered && !c.silenced ? 1u : 0u);
        // The event still fires when the windows are silenced.
        EXPECT_EQ(handled.size(), c.handler ? 1u : 0u);
    }
    engine().OnTrace = nullptr;
}

TEST_F(DaemonEngineTraceTest, ALineTracedOnAnotherThreadReachesTheWindowsOnTheWindowThread) {
    StartDebug();
    daemon->RegisterClientWindow(window.handle());
    loop.processMessages();
    window.seen.clear();

    std::thread([&] {
        EXPECT_TRUE(engine().TraceWanted());
        engine().Trace("first from a CAPI thread");
        engine().Trace("second from a CAPI thread");
    }).join();
    EXPECT_TRUE(engineTraces().empty());  // nothing is sent from the other thread
    loop.processMessages();
    EXPECT_EQ(engineTraces(),
              (std::vector<std::string>{"first from a CAPI thread", "second from a CAPI thread"}));

    // Silenced before the window thread took them: they go nowhere.
    window.seen.clear();
    std::thread([&] { engine().Trace("late"); }).join();
    engine().SetTraceSilence(true);
    loop.processMessages();
    EXPECT_TRUE(engineTraces().empty());
}

TEST_F(DaemonEngineTraceTest, ControllerSpecificMessagesAreNotTraced) {
    StartDebug();
    daemon->RegisterClientWindow(window.handle());
    loop.processMessages();
    window.seen.clear();
    EXPECT_FALSE(engine().ManufacturerTrace());
    // A MANUFACTURER_REQ of 16 bytes: length, ApplID 1, command 0xFF, subcommand 0x80,
    // message number 1, controller 1, ManuID 0.
    const std::uint8_t message[] = {16, 0, 1, 0, 0xFF, 0x80, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    engine().TraceMessageOut(message);
    EXPECT_TRUE(engineTraces().empty());
}

}  // namespace
}  // namespace korvane::test
