// The core's message loop inside Qt's event loop: posts and sends from worker threads reach
// a Qt window's target while Qt runs, timers fire, a throwing handler does not unwind
// through Qt, and shutdown releases a waiting sender so that its thread joins.

#include "controls/message_bridge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "controls/qt_text.h"
#include "controls/window_target.h"

namespace korvane {
namespace {

using platform::LParam;
using platform::LResult;
using platform::Message;
using platform::MessageLoop;
using platform::SendStatus;
using platform::WParam;

constexpr std::uint32_t kPing = platform::kWmUser + 1;

// A Qt window with its message target; it records every message it receives.
class PingWindow : public QWidget {
  public:
    explicit PingWindow(MessageLoop& loop)
        : target(
              loop, [this](const Message& m) { return handle(m); }, "PingWindow") {}

    LResult handle(const Message& m) {
        received.push_back(m);
        if (m.Msg == kPing && m.lParam == -1) {
            throw std::runtime_error("handler failed");
        }
        if (onMessage) {
            onMessage(m);
        }
        return static_cast<LResult>(m.wParam * 2);
    }

    WindowTarget target;
    std::vector<Message> received;
    std::function<void(const Message&)> onMessage;
};

// Runs Qt's event loop until `done` quits it; a safety timer fails the test instead of
// hanging when nothing arrives.
bool runUntilQuit(QEventLoop& loop) {
    bool timedOut = false;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] {
        timedOut = true;
        loop.quit();
    });
    safety.start(30000);
    loop.exec();
    return !timedOut;
}

TEST(QtMessageBridge, PostFromWorkerArrivesWithinOneTurnOfQtsLoop) {
    MessageLoop loop;
    QtMessageBridge bridge(loop);
    PingWindow window(loop);

    std::thread worker([&] { platform::postMessage(window.target.handle(), kPing, 7, 0); });
    worker.join();
    ASSERT_TRUE(window.received.empty());

    // The descriptor is readable now: one non-blocking turn of Qt's loop delivers it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].Msg, kPing);
    EXPECT_EQ(window.received[0].wParam, 7u);
}

TEST(QtMessageBridge, SendFromWorkerCompletesWhileQtRuns) {
    MessageLoop loop;
    QtMessageBridge bridge(loop);
    PingWindow window(loop);
    QEventLoop qtLoop;

    std::vector<platform::SendResult> results;
    std::thread worker([&] {
        for (WParam i = 1; i <= 20; ++i) {
            results.push_back(platform::sendMessage(window.target.handle(), kPing, i, 0));
        }
        QMetaObject::invokeMethod(&qtLoop, "quit", Qt::QueuedConnection);
    });
    const bool finished = runUntilQuit(qtLoop);
    worker.join();

    ASSERT_TRUE(finished);
    ASSERT_EQ(results.size(), 20u);
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].status, SendStatus::Delivered);
        EXPECT_EQ(results[i].result, static_cast<LResult>((i + 1) * 2));
    }
    EXPECT_EQ(window.received.size(), 20u);
}

TEST(QtMessageBridge, TimersOfTheMessageLoopFireUnderQt) {
    MessageLoop loop;
    QtMessageBridge bridge(loop);
    PingWindow window(loop);
    QEventLoop qtLoop;
    int ticks = 0;
    window.onMessage = [&](const Message& m) {
        if (m.Msg == platform::kWmTimer && ++ticks == 3) {
            loop.killTimer(window.target.handle(), 5);
            qtLoop.quit();
        }
    };
    // Set from the window thread outside any message: the bridge must learn the new
    // deadline from the descriptor.
    QTimer::singleShot(0, [&] { loop.setTimer(window.target.handle(), 5, 1); });

    ASSERT_TRUE(runUntilQuit(qtLoop));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(window.received.back().wParam, 5u);
}

// A descriptor the message loop starts to watch while Qt runs (as the CAPI engine watches
// its application's socket): Qt wakes for it, and stops watching it once the watch ends.
TEST(QtMessageBridge, AWatchedDescriptorIsServedWhileQtRuns) {
    MessageLoop loop;
    QtMessageBridge bridge(loop);
    QEventLoop qtLoop;
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    std::string received;
    std::unique_ptr<platform::DescriptorWatch> watch;
    std::thread writer;
    QTimer::singleShot(0, [&] {
        watch = loop.watchDescriptor(fds[0], [&] {
            char buffer[16];
            for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
                received.append(buffer, static_cast<std::size_t>(n));
            }
            if (received == "ping") {
                watch.reset();  // ends its own watch from inside its notifier's signal
                qtLoop.quit();
            }
        });
        writer = std::thread([&] { EXPECT_EQ(::write(fds[1], "ping", 4), 4); });
    });
    const bool quit = runUntilQuit(qtLoop);
    if (writer.joinable()) {
        writer.join();
    }
    ASSERT_TRUE(quit);
    EXPECT_EQ(received, "ping");
    // No longer watched: a later write wakes nothing.
    ASSERT_EQ(::write(fds[1], "more", 4), 4);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(received, "ping");
    ::close(fds[0]);
    ::close(fds[1]);
}

// A watched descriptor that leaves the waits for a while (as the CAPI engine's does while a
// call's data flows): Qt no longer wakes for it, and the bridge's timer brings the turn that
// looks at it. It leaves from the window thread outside any message, so only the loop's
// wake-up descriptor can tell the bridge of the next look.
TEST(QtMessageBridge, ADescriptorLookedAtInEveryTurnIsReadAtTheNextLookWhileQtRuns) {
    MessageLoop loop;
    QtMessageBridge bridge(loop);
    QEventLoop qtLoop;
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    std::string received;
    auto watch = loop.watchDescriptor(fds[0], [&] {
        char buffer[16];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        if (received == "ping") {
            qtLoop.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        watch->lookEachTurn(60000, 5);
        EXPECT_TRUE(loop.watchedDescriptors().empty());
        EXPECT_EQ(::write(fds[1], "ping", 4), 4);
    });
    EXPECT_TRUE(runUntilQuit(qtLoop));
    EXPECT_EQ(received, "ping");
    watch.reset();
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(QtMessageBridge, ThrowingHandlerIsReportedAndLaterPostsStillArrive) {
    MessageLoop loop;
    QtMessageBridge bridge(loop);
    PingWindow window(loop);
    QEventLoop qtLoop;
    std::vector<std::string> errors;
    bridge.setErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            errors.push_back(x.what());
        }
    });
    window.onMessage = [&](const Message& m) {
        if (m.wParam == 3) {
            qtLoop.quit();
        }
    };
    std::thread worker([&] {
        platform::postMessage(window.target.handle(), kPing, 1, 0);
        platform::postMessage(window.target.handle(), kPing, 2, -1);  // throws
        platform::postMessage(window.target.handle(), kPing, 3, 0);
    });
    worker.join();

    ASSERT_TRUE(runUntilQuit(qtLoop));
    ASSERT_EQ(window.received.size(), 3u);
    EXPECT_EQ(errors, std::vector<std::string>{"handler failed"});
}

TEST(QtMessageBridge, ShutdownReleasesAWaitingSenderAndItsThreadJoins) {
    auto loop = std::make_unique<MessageLoop>();
    auto bridge = std::make_unique<QtMessageBridge>(*loop);
    PingWindow window(*loop);
    QEventLoop qtLoop;
    std::atomic<int> delivered{0};
    std::atomic<SendStatus> last{SendStatus::Delivered};
    const platform::TargetHandle target = window.target.handle();
    window.onMessage = [&](const Message&) {
        if (delivered.fetch_add(1) + 1 == 5) {
            qtLoop.quit();
        }
    };

    std::jthread worker([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const auto r = platform::sendMessage(target, kPing, 1, 0, stop);
            if (!r.delivered()) {
                last = r.status;
                return;
            }
        }
    });
    ASSERT_TRUE(runUntilQuit(qtLoop));
    // Qt stops serving; the worker now blocks in its send until the loop shuts down.
    bridge.reset();
    loop->shutdown();
    worker.join();
    EXPECT_GE(delivered.load(), 5);
    EXPECT_NE(last.load(), SendStatus::Delivered);
}

// A daemon stand-in that records its client windows.
class FakeDaemon : public ClientWindowRegistry {
  public:
    bool RegisterClientWindow(platform::TargetHandle w) override {
        windows.push_back(w);
        platform::sendMessage(w, 0x603B, 0, 1);  // the active state, as the daemon sends it
        return true;
    }
    void UnregisterClientWindow(platform::TargetHandle w) override { std::erase(windows, w); }
    std::vector<platform::TargetHandle> windows;
};

TEST(WindowTarget, RegistersWithLanguageAndDaemonAndLeavesBothWhenDestroyed) {
    MessageLoop loop;
    QtMessageBridge bridge(loop);
    TLocalize localize;
    FakeDaemon daemon;
    platform::TargetHandle handle = 0;
    {
        PingWindow window(loop);
        handle = window.target.handle();
        window.target.registerWithLanguage(localize);
        window.target.registerWithDaemon(daemon);
        ASSERT_EQ(window.received.size(), 2u);
        EXPECT_EQ(window.received[0].Msg, WM_LANGUAGECHANGED);
        EXPECT_EQ(window.received[1].Msg, 0x603Bu);
        EXPECT_EQ(localize.Windows(), std::vector<platform::TargetHandle>{handle});
        EXPECT_EQ(daemon.windows, std::vector<platform::TargetHandle>{handle});

        localize.SetLanguage("Default");
        EXPECT_EQ(window.received.back().Msg, WM_LANGUAGECHANGED);
    }
    EXPECT_TRUE(localize.Windows().empty());
    EXPECT_TRUE(daemon.windows.empty());
    EXPECT_FALSE(platform::isTarget(handle));
}

TEST(QtText, Windows1252BecomesUnicodeAtTheBoundaryAndBack) {
    const std::string cp1252 =
        "Gr\xFC\xDF"
        "e \x80 5";  // "Grüße € 5"
    const QString text = toQString(cp1252);
    EXPECT_EQ(text, QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                      "e \xE2\x82\xAC 5"));
    EXPECT_EQ(fromQString(text), cp1252);
    EXPECT_EQ(fromQString(QString::fromUtf8("\xE2\x98\x8E")), "?");  // a telephone sign
}

}  // namespace
}  // namespace korvane
