// The daemon's messages to its client windows: each with its wParam and lParam, sent (the
// window has handled it when the daemon's call returns) or posted; registration; windows that
// unregistered or went away; the idle step's one-second tick on an injected clock; and the
// hand-over record of a second start.
#include <gtest/gtest.h>

#include <functional>

#include "daemon/command_options.h"
#include "tests/daemon/daemon_fixture.h"

namespace korvane::test {
namespace {

// Calls into a daemon that is never started and compares what a registered window recorded with
// what each call should send. Calls that should produce messages go through run(), which marks the
// time of the call and then drains the loop, so the record tells a sent message from a posted one.
// Messages pile up in the window's list for the length of a test, so a test that counts them
// clears the list first or filters it by message. The clock stands at 0 until a test sets it.
class DaemonMessagesTest : public ::testing::Test {
  protected:
    // Registering already posts messages to the window. They are drained and dropped here, or the
    // first count in a test would include them.
    DaemonMessagesTest() : daemon(nullptr, {&loop, &clock, nullptr}), window(loop) {
        EXPECT_TRUE(daemon.RegisterClientWindow(window.handle()));
        loop.processMessages();
        window.seen.clear();
    }
    // Runs `call` as the daemon's caller would, then lets posted messages arrive.
    void run(const std::function<void()>& call) {
        // The flag is up only while the call runs. A message handled then was sent; one that
        // arrives from processMessages() below, with the flag down again, was posted.
        window.inCall = true;
        call();
        window.inCall = false;
        loop.processMessages();
    }

    // The order of these members matters: the loop is built on the clock, and the daemon and the
    // window on the loop, so each must be declared after what it uses. Destruction runs the other
    // way round.
    DaemonHome home;
    ManualClock clock{0};
    platform::MessageLoop loop{clock};
    TISDNDmnKV20 daemon;
    RecordingWindow window;
};

TEST_F(DaemonMessagesTest, EachMessageArrivesWithItsParametersSentOrPosted) {
    TDaemonCommandOptions terminate;
    terminate.SwitchX = 1;
    TDaemonCommandOptions show;
    show.SwitchW = 1;
    struct Case {
        const char* what;
        std::function<void(TISDNDmnKV20&)> trigger;
        std::uint32_t msg;
        platform::WParam wParam;
        platform::LParam lParam;
        bool sent;
        // A null service makes the loop compare wParam and lParam as numbers. Otherwise the two
        // recorded texts are compared, and the zeros in the case's wParam and lParam are not
        // checked.
        const char* service = nullptr;  // for messages that carry texts: wParam and lParam
        const char* text = nullptr;
    };
    const Case cases[] = {
        {"tick", [](auto& d) { d.Tick(7); }, WM_DAEMON_TICK, 7, 0, false},
        {"line changed", [](auto& d) { d.NotifyLineChanged(3); }, WM_DAEMON_LINECHANGED, 3, 0,
         true},
        {"line data", [](auto& d) { d.NotifyLineData(4, kLineDataCharge); }, WM_DAEMON_LINEDATA, 4,
         16, true},
        {"provider state", [](auto& d) { d.NotifyTspState(); }, WM_DAEMON_TSPSTATE, 0, 0, true},
        {"sound line", [](auto& d) { d.NotifySoundLine(); }, WM_DAEMON_SOUNDLINE, 0, 0, false},
        {"audio devices", [](auto& d) { d.NotifyAudioDevices(); }, WM_DAEMON_AUDIODEVICES, 0, 0,
         false},
        {"active state", [](auto& d) { d.SetActiveState(DaemonPhase::StopBegins, true); },
         WM_DAEMON_ACTIVESTATE, 1, 2, false},
        {"progress", [](auto& d) { d.NotifyProgress(50); }, WM_DAEMON_PROGRESS, 50, 0, true},
        {"service error", [](auto& d) { d.ServiceError("Audio", "kaputt"); }, WM_DAEMON_ERROR, 0, 0,
         true, "Audio", "kaputt"},
        {"CAPI error", [](auto& d) { d.CapiError("weg"); }, WM_DAEMON_ERROR, 0, 0, true, "CAPI",
         "weg"},
        {"plug-in error", [](auto& d) { d.PluginError("p"); }, WM_DAEMON_ERROR, 0, 0, true,
         "Plug-In", "p"},
        {"table error", [](auto& d) { d.DatabaseError("Journal", "voll"); }, WM_DAEMON_ERROR, 0, 0,
         true, "Journal", "voll"},
        {"terminate", [&](auto& d) { d.ExecuteCommand(terminate); }, WM_DAEMON_REQUESTTERMINATE, 0,
         0, false},
        {"show window", [&](auto& d) { d.ExecuteCommand(show); }, WM_DAEMON_SHOWMAINWINDOW, 0, 0,
         false},
    };
    for (const auto& c : cases) {
        window.seen.clear();
        run([&] { c.trigger(daemon); });
        // Exactly one message: a second one, of whatever kind, fails the case too. The assertion
        // also guards front() against an empty list.
        ASSERT_EQ(window.seen.size(), 1u) << c.what;
        const SeenMessage& m = window.seen.front();
        EXPECT_EQ(m.msg, c.msg) << c.what;
        EXPECT_EQ(m.duringSend, c.sent) << c.what;
        if (c.service != nullptr) {
            EXPECT_EQ(m.text1, c.service) << c.what;
            EXPECT_EQ(m.text2, c.text) << c.what;
        } else {
            EXPECT_EQ(m.wParam, c.wParam) << c.what;
            EXPECT_EQ(m.lParam, c.lParam) << c.what;
        }
    }
}

TEST_F(DaemonMessagesTest, TracesGoOutOnlyWhileTracingIsOn) {
    run([&] { daemon.TspTrace("aus"); });
    EXPECT_TRUE(window.of(WM_DAEMON_TRACE).empty());
    StartDebug();
    run([&] { daemon.TspTrace("an"); });
    run([&] { daemon.TspNtTrace("nt"); });
    // Tracing is switched by free functions and not by the fixture's daemon, so it goes off before
    // the first ASSERT, whose early return would otherwise skip this.
    StopDebug();
    const auto traces = window.of(WM_DAEMON_TRACE);
    // Two traces from three calls: "aus" was dropped, not kept back until tracing came on.
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].text1, "TSP");
    EXPECT_EQ(traces[0].text2, "an");
    EXPECT_TRUE(traces[0].duringSend);
    EXPECT_EQ(traces[1].text1, "TSPforNT");
}

TEST_F(DaemonMessagesTest, RegistrationBringsTheWindowUpToDateOnce) {
    RecordingWindow second(loop);
    EXPECT_TRUE(daemon.RegisterClientWindow(second.handle()));
    loop.processMessages();
    std::vector<std::uint32_t> order;
    for (const auto& m : second.seen) {
        order.push_back(m.msg);
    }
    // No line data comes first, because a daemon that has not started has no lines to report.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{WM_DAEMON_ACTIVESTATE, WM_DAEMON_SOUNDLINE,
                                                 WM_DAEMON_AUDIODEVICES}));
    second.seen.clear();
    // A handle already registered and the null handle are both refused, and the refusal repeats
    // none of the opening messages.
    EXPECT_FALSE(daemon.RegisterClientWindow(second.handle()));
    EXPECT_FALSE(daemon.RegisterClientWindow(0));
    loop.processMessages();
    EXPECT_TRUE(second.seen.empty());
}

TEST_F(DaemonMessagesTest, AWindowThatUnregisteredOrWentAwayReceivesNothing) {
    auto gone = std::make_unique<RecordingWindow>(loop);
    ASSERT_TRUE(daemon.RegisterClientWindow(gone->handle()));
    loop.processMessages();
    EXPECT_EQ(daemon.ClientWindowCount(), 2u);
    window.seen.clear();
    // This window is destroyed without unregistering, while the other unregisters and lives on.
    // Neither may still count as a client at the end.
    gone.reset();
    daemon.UnregisterClientWindow(window.handle());
    // Covers both ways of delivery: the line change and the error are sent, the tick is posted.
    run([&] {
        daemon.NotifyLineChanged(1);
        daemon.Tick(1);
        daemon.ServiceError("X", "y");
    });
    EXPECT_TRUE(window.seen.empty());
    EXPECT_EQ(daemon.ClientWindowCount(), 0u);
}

TEST_F(DaemonMessagesTest, TheIdleStepTicksOnceASecondOfTheClock) {
    const auto ticks = [&] { return window.of(WM_DAEMON_TICK); };
    clock.set(999);
    run([&] { daemon.Idle(); });
    EXPECT_TRUE(ticks().empty());
    clock.set(1000);
    run([&] { daemon.Idle(); });
    ASSERT_EQ(ticks().size(), 1u);
    EXPECT_EQ(ticks()[0].wParam, 1u);
    clock.set(1999);
    run([&] { daemon.Idle(); });
    EXPECT_EQ(ticks().size(), 1u);
    // Two and a half seconds after the last tick there is still just one new tick, not one for
    // each second missed. It carries the whole seconds of the clock: 3500 ms gives 3.
    clock.set(3500);
    run([&] { daemon.Idle(); });
    ASSERT_EQ(ticks().size(), 2u);
    EXPECT_EQ(ticks()[1].wParam, 3u);
}

TEST_F(DaemonMessagesTest, AHandOverRunsOnlyAWholeRecord) {
    TDaemonCommandOptions show;
    show.SwitchW = 1;
    const auto record = encodeHandOver(&show);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int32_t result;
        std::size_t shown;
    };
    std::vector<std::uint8_t> otherKind(record.begin(), record.end());
    // Changes the kind word at the head of the record and leaves the length whole, so the refusal
    // can only come from the kind.
    otherKind[0] = 2;
    const Case cases[] = {
        {"whole record", {record.begin(), record.end()}, 1, 1},
        {"one byte short", {record.begin(), record.end() - 1}, 0, 0},
        {"kind word only", {record.begin(), record.begin() + 4}, 0, 0},
        {"three bytes", {record.begin(), record.begin() + 3}, 0, 0},
        {"another kind", otherKind, 0, 0},
    };
    for (const auto& c : cases) {
        window.seen.clear();
        // Starts at a value no case expects, so a 0 shows that IpcData wrote its refusal and did
        // not just leave the result alone.
        std::int32_t result = -1;
        run([&] {
            daemon.IpcData(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), result);
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(window.of(WM_DAEMON_SHOWMAINWINDOW).size(), c.shown) << c.what;
    }
}

TEST_F(DaemonMessagesTest, EveryMessageHasItsName) {
    EXPECT_EQ(DaemonMessageName(0x6000), "WM_DAEMON_TICK");
    EXPECT_EQ(DaemonMessageName(0x603E), "WM_DAEMON_ERROR");
    EXPECT_EQ(DaemonMessageName(0x2B0E), "WM_LANGUAGECHANGED");
    // A number without a name comes back as its hexadecimal text.
    EXPECT_EQ(DaemonMessageName(0x1234), "0x1234");
}

TEST_F(DaemonMessagesTest, TheDaemonIsTheProcessDaemonWhileItLives) {
    // The fixture only constructs the daemon, so both global accessors must find it without a
    // start.
    EXPECT_EQ(Daemon(), &daemon);
    EXPECT_EQ(SettingsInstance(), &daemon);
}

}  // namespace
}  // namespace korvane::test
