// The hidden main form ends the program when asked, but never from inside a modal loop
// that runs, such as the own-number popup's: the request is recorded and carried out once
// the loop has ended. Its tray icon tells when new recordings wait. A switch with blanks on
// the command line is taken whole.
#include <QMenu>
#include <QTimer>

#include "daemon/command_options.h"
#include "foundation/records/call_log_records.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

TEST_F(MainWindowTest, ANumberWithBlanksOnTheCommandLineIsDialledWhole) {
    start({}, {"-Q", "-N+49 (30) 123456"});
    EXPECT_TRUE(pump([&] { return simSays("call ", "30123456 cip="); }, 30000))
        << "the number was cut at its first blank";
}

TEST_F(MainWindowTest, AnEndRequestDuringTheWindowsModalLoopIsCarriedOutAfterIt) {
    start();
    int ends = 0;
    hidden->OnEnd = [&] { ++ends; };
    QMenu& popup = *window->MsnMenu();
    int endsWhileOpen = -1;
    bool pendingWhileOpen = false;
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, [&] {
        ask.stop();
        TDaemonCommandOptions quit;
        quit.SwitchX = 1;  // "-X": the running telephone is asked to end
        daemon->ExecuteCommand(quit);
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Once the request has reached the hidden form, the popup is still open.
        if (window->QuitWithoutConfirm) {
            watch.stop();
            endsWhileOpen = ends;
            pendingWhileOpen = hidden->EndPending();
            popup.close();
        }
    });
    ask.start(0);
    watch.start(5);
    window->RunModal([&] { return popup.exec(QPoint(0, 0)); });
    EXPECT_EQ(endsWhileOpen, 0);
    EXPECT_TRUE(pendingWhileOpen);
    EXPECT_EQ(ends, 0);  // not from inside the loop that just returned either
    ASSERT_TRUE(pump([&] { return ends == 1; }));
    EXPECT_FALSE(hidden->EndPending());
    pump([] { return false; }, 200);
    EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// The tray shows its new-message icon while a new recording of the call journal waits,
// whatever other change of the journal comes after it.
TEST_F(MainWindowTest, TheTrayShowsNewMessagesWhileANewRecordingWaits) {
    start();
    EXPECT_FALSE(hidden->NewMessagesShown());
    TJISDNCallLogTable& log = daemon->CallLog();
    auto logCall = [&](const std::string& message, bool fileExists) {
        if (fileExists) {
            std::filesystem::create_directories(daemon->MessageDir);
            writeWave(std::filesystem::path(daemon->MessageDir) / message);
        }
        auto* call = static_cast<TJISDNCallLogData*>(log.Append());
        call->Message = message;
        call->MessageNew = !message.empty();
        log.PostCurrent();
        return call;
    };
    logCall("gone.wav", false);  // its file was deleted: nothing waits
    EXPECT_FALSE(hidden->NewMessagesShown());
    TJISDNCallLogData* recording = logCall("anna.wav", true);
    EXPECT_TRUE(hidden->NewMessagesShown());
    logCall("", false);  // a call without a recording is logged afterwards
    EXPECT_TRUE(hidden->NewMessagesShown());
    recording->MessageNew = false;  // the user has listened to it
    log.PostRecord(recording);
    EXPECT_FALSE(hidden->NewMessagesShown());
}

}  // namespace
}  // namespace korvane::test
