// planner_kill_probe: a test helper, not a program. It starts the telephone with its windows
// (hidden, on Qt's offscreen platform) against the network that HOME's ".capi20rc" names,
// and drives the call planner as a user does: the first planned call is re-planned by an
// hour, then marked completed. After each step it prints a line ("replanned", "completed")
// and then waits (after "replanned" for a line on its input), so that a test can look at
// what is on the disk and kill it.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/frm_korvane.h"
#include "controls/message_bridge.h"
#include "daemon/kv20_daemon.h"
#include "foundation/localize.h"

int main(int argc, char** argv) {
    using namespace korvane;
    QApplication app(argc, argv);
    platform::MessageLoop loop;
    QtMessageBridge bridge{loop};
    TLocalize localize;
    auto daemon = std::make_unique<TISDNDmnKV20>(
        nullptr, TISDNDaemon::Environment{&loop, &steadyClock(), nullptr});
    auto hidden =
        std::make_unique<TfrmKorvane>(loop, *daemon, localize, TfrmKorvane::Options{{"-Q"}, false});
    if (hidden->FormCreate() != kDaemonStarted) {
        std::puts("not started");
        return 2;
    }
    TfrmCallPlanner& planner = *hidden->CallPlannerForm();
    planner.Now = [] { return EncodeDateTime(2024, 3, 11, 9, 0); };
    planner.ForceForeground();
    if (!QTest::qWaitForWindowExposed(&planner) || planner.JLVCallPlanner->ItemCount() == 0) {
        std::puts("no planned call");
        return 2;
    }
    TJDbDFSListView& list = *planner.JLVCallPlanner;
    const QRect row = list.visualRect(list.model()->index(0, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseClick(planner.BtnCallPlannePlan1Hr, Qt::LeftButton);
    std::puts("replanned");
    std::fflush(stdout);
    // The test looks at the disk before the next step: it writes a line when it has.
    char goOn[16];
    if (std::fgets(goOn, sizeof goOn, stdin) == nullptr) {
        return 2;
    }
    QTest::mouseClick(planner.CBCallPlannerCallCompleted, Qt::LeftButton, {},
                      QPoint(8, planner.CBCallPlannerCallCompleted->height() / 2));
    std::puts("completed");
    std::fflush(stdout);
    return QApplication::exec();  // until it is killed
}
