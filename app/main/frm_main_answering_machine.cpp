// The answering machine in the telephone window: miABOnOff (Ctrl+F10) switches it on and
// off, and while it is on the display carries the mark "AB aktiv". The engine's state
// message (WM_DAEMON_SCRIPTSTATE) refreshes both, whoever switched the machine.
#include <QAction>
#include <QMenu>

#include "app/main/frm_main.h"
#include "daemon/isdn_daemon_ex.h"

namespace korvane {
namespace {

// The captions of the lists window's two switch buttons, which the item takes.
constexpr std::uint32_t kMachineIsOnCaption = 46056;
constexpr std::uint32_t kMachineIsOffCaption = 46057;

}  // namespace

void TfrmMain::buildAnsweringMachineItem(QMenu* view) {
    view->addSeparator();
    miABOnOff = addAction(view, "miABOnOff", 0, QKeySequence("Ctrl+F10"));
    miABOnOff->setCheckable(true);
    connect(miABOnOff, &QAction::triggered, this, [this] { miABOnOffClick(); });
}

void TfrmMain::miABOnOffClick() {
    const bool on = !daemon_.Engine().GetScriptEnabled();
    if (auto* daemon = dynamic_cast<TISDNDaemonEx*>(&daemon_)) {
        daemon->SwitchVoiceBox(on);
    } else {
        daemon_.Engine().SetScriptEnabled(on);
    }
    UpdateAnsweringMachineMenu();
}

void TfrmMain::UpdateAnsweringMachineMenu() {
    const bool on = daemon_.Engine().GetScriptEnabled();
    miABOnOff->setChecked(on);
    miABOnOff->setText(Text(on ? kMachineIsOnCaption : kMachineIsOffCaption));
    LabABAktiv->setVisible(on);
}

}  // namespace korvane
