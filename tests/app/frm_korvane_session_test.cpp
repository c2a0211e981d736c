// The end of the desktop session: a signal reaches the window thread through the watch,
// and the program then ends at once, without a question, with a dialog that was open
// dismissed, and saves the window's place and the settings as at every end.
#include <signal.h>

#include <QMessageBox>
#include <QTimer>
#include <cstdlib>

#include "app/session_end.h"
#include "daemon/command_options.h"
#include "daemon/settings_values.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

bool pumpQt(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!done() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(SessionEnd, EachEndingSignalReachesTheWindowThreadAndTheOldHandlerComesBack) {
    for (const int signal : TSessionEnd::kSignals) {
        SCOPED_TRACE(signal);
        struct sigaction before {};
        ::sigaction(signal, nullptr, &before);
        std::vector<int> ended;
        {
            TSessionEnd watch([] {}, [&](int s) { ended.push_back(s); });
            EXPECT_THROW(TSessionEnd([] {}, [](int) {}), std::logic_error);
            ::raise(signal);
            ASSERT_TRUE(pumpQt([&] { return !ended.empty(); }));
            EXPECT_EQ(ended, std::vector<int>{signal});
            ::raise(signal);  // once taken, the next one is taken as well
            ASSERT_TRUE(pumpQt([&] { return ended.size() == 2; }));
        }
        struct sigaction after {};
        ::sigaction(signal, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}

// A window thread that does not take the first signal (stuck in a call that does not
// return) is not waited for: the second signal ends the program at once.
TEST(SessionEndDeathTest, ASecondSignalWhileTheFirstWaitsEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TSessionEnd watch([] {}, [](int) {});
            ::raise(SIGTERM);  // the thread never looks
            ::raise(SIGTERM);
            std::_Exit(0);  // not reached
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

// Whatever question shows while the test runs is counted and closed. The dialog that was
// open before the end is left to the end; should the end leave it open, it is closed after
// a while, so that the test fails instead of waiting for ever.
class QuestionWatch {
  public:
    QuestionWatch() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        QObject::connect(&timer_, &QTimer::timeout, [this, giveUp] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (box->objectName() != "OpenBeforeTheEnd") {
                    ++asked;
                    box->reject();
                } else if (std::chrono::steady_clock::now() > giveUp) {
                    leftOpen = true;
                    box->reject();
                }
            }
        });
        timer_.start(5);
    }
    int asked = 0;
    bool leftOpen = false;

  private:
    QTimer timer_;
};

TEST_F(MainWindowTest, TheSessionsEndEndsWithoutAQuestionAndSavesLikeEveryEnd) {
    start([](TEZRegistry& s) {
        // The close button would only hide the window: not at the session's end.
        s.WriteValue("Windows\\XButtonMinimize", Variant(true));
    });
    window->move(123, 77);
    window->SetDisplayMode(2);
    dialAndWait("100");  // a call under way, about which a normal end asks first
    // The session manager asks first: the window agrees and will ask nothing.
    EXPECT_TRUE(window->QueryEndSession());
    EXPECT_TRUE(window->QuitWithoutConfirm);
    window->QuitWithoutConfirm = false;  // the signal alone must do it too

    int ends = 0;
    bool closed = false;
    // What the application's quit does: it closes the windows, which must not refuse.
    hidden->OnEnd = [&] {
        ++ends;
        closed = window->close();
    };
    TSessionEnd watch([&] { hidden->QueryEndSession(); }, [&](int) { hidden->EndSession(); });
    QuestionWatch questions;
    // A dialog is open when the signal comes: it is dismissed, the end follows its loop.
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    const int answer = window->RunModal([&] {
        QMessageBox open(QMessageBox::Question, "Korvane", "Nummer speichern?",
                         QMessageBox::Yes | QMessageBox::No, window);
        open.setObjectName("OpenBeforeTheEnd");
        return open.exec();
    });
    EXPECT_EQ(answer, QDialog::Rejected);
    EXPECT_FALSE(questions.leftOpen);
    ASSERT_TRUE(pump([&] { return ends == 1; }));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->QuitWithoutConfirm);
    EXPECT_EQ(questions.asked, 0);
    pump([] { return false; }, 100);
    EXPECT_EQ(ends, 1);

    // The end saves: the window's place and layout, and the daemon's settings.
    daemon->Options().JournalToDisk = true;
    hidden.reset();
    daemon.reset();
    TISDNDmnKV20 next(nullptr, TISDNDaemon::Environment{&loop, &steadyClock(), nullptr});
    TEZRegistry& stored = next.SettingsStore();
    stored.SetSubKey("");
    EXPECT_EQ(ReadSettingInt(stored, "Windows\\MainWndLeft", 0), 123);
    EXPECT_EQ(ReadSettingInt(stored, "Windows\\MainWndTop", 0), 77);
    EXPECT_EQ(ReadSettingInt(stored, "Windows\\DisplayMode", 0), 2);
    EXPECT_TRUE(ReadSettingBool(stored, "Journal2Disk", false));
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// The program's loop ends when the program is asked to end, by another start's "-X" or by
// the session, also where the close button only hides the telephone window: ending is not
// closing the window.
TEST_F(MainWindowTest, AnEndAskedForEndsTheProgramsLoopWhateverTheCloseButtonDoes) {
    struct Case {
        const char* name;
        bool closeButtonHides;
        bool bySession;
    };
    const Case cases[] = {
        {"-X, the close button closes", false, false},
        {"-X, the close button hides", true, false},
        {"the session, the close button hides", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart([&](TEZRegistry& s) {
            s.WriteValue("Windows\\XButtonMinimize", Variant(c.closeButtonHides));
        });
        QTimer::singleShot(0, [&] {
            if (c.bySession) {
                hidden->EndSession();
            } else {
                TDaemonCommandOptions quit;
                quit.SwitchX = 1;
                daemon->ExecuteCommand(quit);
            }
        });
        // Should the loop not end, it is ended with another code after a generous while.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        giveUp.start(8000);
        EXPECT_EQ(QApplication::exec(), 0);
    }
}

}  // namespace
}  // namespace korvane::test
