// The telephone window's help: F1 opens the contents (the window has no topic of its own)
// and the help menu's contents item opens them too.
#include <QAction>
#include <QMenu>

#include "app/help_wiring.h"
#include "app/main/frm_main.h"

namespace korvane {

void TfrmMain::wireHelp(QMenu* help) {
    SetHelpContext(this, kHelpContents);
    QAction* contents = new QAction(help);
    contents->setObjectName("miHelpContents");
    // After the trace file's item, ahead of the web pages.
    QMenu* online = help->findChild<QMenu*>("miKorvaneOnline");
    help->insertAction(online != nullptr ? online->menuAction() : nullptr, contents);
    connect(contents, &QAction::triggered, this, [] { ShowHelpContext(kHelpContents); });
}

}  // namespace korvane
