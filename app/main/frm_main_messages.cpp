// The telephone window as one of the daemon's client windows: each daemon message becomes
// an update of the display, the buttons or the menus; the handset's hook keys act on the
// selected line; the language switch re-captions the window.
#include "app/main/frm_main.h"
#include "daemon/daemon_messages.h"
#include "foundation/trace.h"

namespace korvane {

platform::LResult TfrmMain::handle(const platform::Message& message) {
    switch (message.Msg) {
        case WM_LANGUAGECHANGED:
            LanguageChanged();
            return 0;
        case WM_DAEMON_LINECHANGED:
            UpdateDisplay(static_cast<std::uint32_t>(message.wParam));
            ApplyHookStateRule();
            return 0;
        case WM_DAEMON_CHARGING:
            ShowCharges(static_cast<std::uint32_t>(message.wParam));
            return 0;
        case WM_DAEMON_LINEDATA:
            LineDataChanged(static_cast<std::uint32_t>(message.wParam),
                            static_cast<std::uint32_t>(message.lParam));
            return 0;
        case WM_DAEMON_HANDSETDIGITS:
            HandsetKey(static_cast<std::uint64_t>(message.wParam));
            return 0;
        case WM_DAEMON_FILESENT:
            FileSendProgress(static_cast<std::uint32_t>(message.wParam),
                             static_cast<int>(message.lParam));
            return 0;
        case WM_DAEMON_AUDIODEVICES:
            AudioDevicesChanged(static_cast<std::int64_t>(message.wParam),
                                static_cast<std::int64_t>(message.lParam));
            return 0;
        case WM_DAEMON_SCRIPTSTATE:
            UpdateAnsweringMachineMenu();
            return 0;
        case WM_DAEMON_ONESHOTRESET:
            ApplyRecordingSwitch();
            UpdateDisplay(GetActiveLineEntry());
            return 0;
        case WM_DAEMON_MWI:
            UpdateMwi(false);
            return 0;
        case WM_DAEMON_SOUNDLINE:
            SoundLineChanged(static_cast<std::int64_t>(message.lParam));
            return 0;
        case WM_DAEMON_ACTIVESTATE:
            CapiStateChanged(message.wParam != 0, static_cast<int>(message.lParam));
            return 0;
        case WM_DAEMON_SHOWMAINWINDOW:
            showNormal();
            raise();
            activateWindow();
            return 0;
        case WM_MAIN_BACKGROUNDCHANGED:
            ApplyBackground();
            return 0;
        default:
            return 0;
    }
}

void TfrmMain::HandsetKey(std::uint64_t wParam) {
    const int flag = static_cast<int>((wParam >> 24) & 0xFF);
    const std::uint32_t line = GetActiveLineEntry();
    TDaemonEngine& engine = daemon_.Engine();
    if (!engine.IsValidLine(line)) {
        return;
    }
    const std::uint8_t state = engine.GetLineState(line);
    const bool ringing = state == kLineSetup && engine.GetLine(line).IsIncomingCall();
    // The clicks run the buttons' own handlers, and do nothing while a button is disabled.
    if (flag == kHandsetOffHook) {
        if (ringing) {
            commandButtons_[cmdAccept]->click();
        } else if (state == kLineIdle) {
            commandButtons_[cmdDial]->click();
        }
    } else if (flag == kHandsetOnHook) {
        if (ringing) {
            commandButtons_[cmdReject]->click();
        } else if (state != kLineIdle) {
            commandButtons_[cmdHangUp]->click();
        }
    }
}

void TfrmMain::LanguageChanged() {
    applyCaptions();
    if (LabDebugInfo->isHidden() == DebugEnabled()) {
        // The notice's row comes or goes with it.
        LabDebugInfo->setVisible(DebugEnabled());
        SetDisplayMode(DisplayMode);
    }
    // The menus' new captions may take the bar to another height: the first captions come
    // after the first layout.
    FitWindowToClient();
    if (DebugEnabled()) {
        LabDebugInfo->setToolTip(LabDebugInfo->toolTip() + " " +
                                 QString::fromStdString(DebugFileName()));
    }
    BtnMWI->setToolTip(mailboxMessages_ + newRecordings_ > 0 ? Text(44175) : QString());
    ShowSupplementaryServices();  // their hints in the new language
    translatePleaseDial();
    UpdateDisplay(GetActiveLineEntry());
    UpdateAnsweringMachineMenu();
    ApplyTerminalRestrictions();
}

}  // namespace korvane
