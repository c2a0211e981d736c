// The hidden main form ends the program when asked, but never from inside a modal loop
// that runs, such as the own-number popup's: the request is recorded and carried out once
// the loop has ended.
#include <QMenu>
#include <QTimer>

#include "daemon/command_options.h"
#include "tests/app/main_window_fixture.h"

namespace korvane::test {
namespace {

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
