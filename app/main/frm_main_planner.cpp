// The telephone window's way into the call planner: the view menu's "Anruf-&Planer" (F4). It
// is enabled once the planner exists (its "OpensWindow" property) and the terminal
// restrictions allow it.
#include <QAction>

#include "app/main/frm_main.h"

namespace korvane {

void TfrmMain::SetCallPlannerOpener(std::function<void()> open) {
    const bool first = !openCallPlanner_;
    openCallPlanner_ = std::move(open);
    if (first) {
        QAction* item = findChild<QAction*>("miCallPlanner");
        item->setProperty("OpensWindow", true);
        connect(item, &QAction::triggered, this, [this] {
            if (openCallPlanner_) {
                openCallPlanner_();
            }
        });
    }
    ApplyTerminalRestrictions();
}

}  // namespace korvane
