// The display of the telephone window: the call of the selected line panel (state,
// duration, charges, caller, called own number), both panels as rows of the connection
// list, and which call-control buttons are enabled and shown, as the CAPI engine answers
// in its query mode.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "app/frm_main.h"
#include "controls/qt_text.h"
#include "daemon/line_data.h"
#include "daemon/settings_values.h"

namespace korvane {
namespace {

// Text() looks up the first and last of these by id alone. MSG_LINE goes through ModuleResText
// directly, because its text takes the panel number as an argument.
constexpr std::uint32_t MSG_ENQUIRY_NEEDS_TWO = 44171;
constexpr std::uint32_t MSG_LINE = 44173;
constexpr std::uint32_t MSG_IDLE = 44174;

}  // namespace

// Repaints everything for the selected panel, whichever line the caller names; `line` itself only
// matters at the end, in bringToFrontOnCall. Each engine call made through possible() is a
// question in query mode. Called without that wrapper, MakeCall or HangUp would be a real request,
// so new conditions must go through it too.
void TfrmMain::UpdateDisplay(std::uint32_t line) {
    // Rebuilding the list deletes its items, so it is left alone while a click on one of them is
    // being handled.
    if (!handlingListClick_) {
        refreshConnectionList();
    }
    // A message about the other panel's line refreshes the selected panel.
    const std::uint32_t shown = GetActiveLineEntry();
    TDaemonEngine& engine = daemon_.Engine();
    const bool valid = engine.IsValidLine(shown);
    // A command may have a button, a menu action, both or neither; empty places in the two arrays
    // are skipped.
    auto enable = [&](int command, bool on) {
        if (QPushButton* b = commandButtons_.at(command)) {
            b->setEnabled(on);
        }
        if (QAction* a = commandActions_.at(command)) {
            a->setEnabled(on);
        }
    };
    const std::uint32_t one = SlotLines[0], two = SlotLines[1];
    // `valid` is tested first, so the engine is not asked about a line it does not know and the
    // command is simply disabled.
    enable(cmdDial, valid && possible([&] { return engine.MakeCall(shown, 0); }));
    enable(cmdHangUp, valid && possible([&] { return engine.HangUp(shown, 0); }));
    enable(cmdAccept, valid && possible([&] { return engine.AnswerCall(shown, 0, 0); }));
    enable(cmdReject, valid && possible([&] { return engine.AnswerCall(shown, 1, 0); }));
    enable(cmdPickUpFromAB, false);
    enable(cmdHold, valid && possible([&] { return engine.Hold(shown); }));
    enable(cmdRetrieve, valid && possible([&] { return engine.Retrieve(shown); }));
    // Suspend and resume are asked with the same code, "0" when the setting is absent.
    const std::string code = ReadSettingText(daemon_.SettingsStore(), "SuspendResumeCode", "0");
    enable(cmdSuspend, valid && possible([&] { return engine.Suspend(shown, code); }));
    enable(cmdResume, valid && possible([&] { return engine.Resume(shown, code); }));
    // Conference and transfer join the calls of both panels, so they depend on the two slots and
    // not on which one is selected. Ending a conference is asked on panel 1's line alone.
    enable(cmdBegin3Pty,
           one != 0 && two != 0 && possible([&] { return engine.Begin3PTY(one, two); }));
    enable(cmdEnd3Pty, one != 0 && possible([&] { return engine.End3PTY(one); }));
    enable(cmdECT,
           one != 0 && two != 0 && possible([&] { return engine.ExplicitCallTransfer(one, two); }));
    const bool dialling = commandButtons_[cmdDial]->isEnabled();
    miRedial->setEnabled(dialling);
    // The keypad dials into the box when idle, overlap digits in set-up, DTMF when connected.
    JCBNr->setEnabled(dialling || !valid);
    BtnKeyClear->setEnabled(JCBNr->isEnabled());
    BtnKeyR->setEnabled(true);
    BtnKeyR->setToolTip(two == 0 ? Text(MSG_ENQUIRY_NEEDS_TWO) : QString());
    commandActions_[cmdEnquiry]->setEnabled(two != 0);
    // Which of the two buttons sits on each place: accept/reject while a call comes in.
    const bool incoming =
        valid && engine.GetLine(shown).IsIncomingCall() && engine.GetLineState(shown) != kLineIdle;
    commandButtons_[cmdAccept]->setVisible(incoming);
    commandButtons_[cmdReject]->setVisible(incoming);
    commandButtons_[cmdDial]->setVisible(!incoming);
    commandButtons_[cmdHangUp]->setVisible(!incoming);
    for (int c : {cmdDial, cmdHangUp, cmdAccept, cmdReject}) {
        // isVisibleTo(this) tells whether the button would show if the window did. isVisible()
        // would be false for a window in the tray and would hide all four menu entries.
        commandActions_[c]->setVisible(commandButtons_[c]->isVisibleTo(this));
    }
    refreshTexts(shown);
    UpdateMsnButton();
    UpdateSpeedDialKeys();
    bringToFrontOnCall(line);
}

// Works on the line the update was about, not the selected one, and ignores lines that are on
// neither panel.
void TfrmMain::bringToFrontOnCall(std::uint32_t line) {
    TDaemonEngine& engine = daemon_.Engine();
    if (!engine.IsValidLine(line) || SlotOfLine(line) == 0) {
        return;
    }
    const bool setup = engine.GetLineState(line) == kLineSetup;
    // A call in set-up brings the window to the front, from the tray too, when asked to.
    if (setup && daemon_.Options().WindowToForegroundOnCall &&
        (!isVisible() || isMinimized() || !isActiveWindow())) {
        showNormal();
        raise();
        activateWindow();
    }
    // An incoming call on panel 1 while the idle panel 2 is selected: panel 1 is shown.
    const std::uint32_t two = SlotLines[1];
    if (line == SlotLines[0] && SelectedSlot == 2 && engine.IsValidLine(two) &&
        engine.GetLineState(two) == kLineIdle && setup && engine.GetLine(line).IsIncomingCall()) {
        SelectLineSlot(1, false);
    }
}

// Fills the labels from the daemon's line data, with the engine deciding whether the line is idle.
// The panel number is written before the validity check, so it is right even for a panel without a
// line.
void TfrmMain::refreshTexts(std::uint32_t line) {
    LabLine->setText(toQString(TComponentEx::ModuleResText(localize_.GetResModule(), MSG_LINE,
                                                           std::to_string(SelectedSlot))));
    TDaemonLineData* data = daemon_.LineData(line);
    TDaemonEngine& engine = daemon_.Engine();
    if (data == nullptr || !engine.IsValidLine(line)) {
        // Without this the texts of the previous call would stay on the display.
        for (QLabel* l : {PanelState, PanelDauer, PanelCharges, LabCalledId, LabDispTln}) {
            l->clear();
        }
        return;
    }
    const bool idle = engine.GetLineState(line) == kLineIdle;
    // A timed text covers the state text while it is active. The idle text steps in only when the
    // result is empty: an idle line with state text "Busy" still shows "Busy".
    PanelState->setText(toQString(data->TimedTextActive != 0 ? data->TimedText : data->StateText));
    if (PanelState->text().isEmpty() && idle) {
        PanelState->setText(Text(MSG_IDLE));
    }
    PanelDauer->setText(toQString(data->TimeText1));
    PanelCharges->setText(toQString(data->ChargeTextValue));
    LabDispTln->setVisible(!idle && ConnectionView == 1);
    // The remote party: its name, else the number as the line data describe it.
    std::string party;
    // The first non-empty text wins. With no DisplayName, a CallerName "Anna" and a
    // DescribedNumber "123", the label shows "Anna"; the engine's raw digits are used only when
    // all five are empty.
    for (const std::string* text : {&data->DisplayName, &data->CallerName, &data->DescribedNumber,
                                    &data->PlainNumberText, &data->DialledText}) {
        if (party.empty()) {
            party = *text;
        }
    }
    if (party.empty()) {
        party = engine.GetLine(line).RemoteNumber().Digits;
    }
    LabDispTln->setText(toQString(party));
    if (!idle && engine.GetLine(line).IsIncomingCall()) {
        const std::string own = !data->MsnName.empty() ? data->MsnName : data->OwnNumberText;
        LabCalledId->setText(
            toQString(own.empty() ? data->StateText : data->StateText + "\n" + own));
    } else {
        LabCalledId->clear();
    }
    // The box follows the remote number during a call, but not while it has the focus, so that
    // typing is not overwritten.
    if (!idle && !JCBNr->lineEdit()->hasFocus()) {
        const std::string remote = engine.GetLine(line).RemoteNumber().Digits;
        if (!remote.empty()) {
            JCBNr->setEditText(toQString(remote));
        }
    }
}

void TfrmMain::refreshConnectionList() {
    if (ConnectionView != 2) {
        return;
    }
    // clear() and setCurrentRow() change the current row; blocked signals keep the refresh from
    // looking like a selection by the user. The block lasts until the function returns.
    const QSignalBlocker block(ListBoxConnections);
    ListBoxConnections->clear();
    for (int slot = 1; slot <= 2; ++slot) {
        const std::uint32_t line = SlotLines.at(slot - 1);
        QString text = QString("%1  ").arg(slot);
        if (TDaemonLineData* data = daemon_.LineData(line);
            data != nullptr && daemon_.Engine().IsValidLine(line)) {
            text +=
                toQString(data->StateText.empty() ? fromQString(Text(MSG_IDLE)) : data->StateText);
            if (!data->CallerName.empty() || !data->DescribedNumber.empty()) {
                text += "\n    " + toQString(data->CallerName.empty() ? data->DescribedNumber
                                                                      : data->CallerName);
            }
        } else {
            text += "--";
        }
        ListBoxConnections->addItem(text);
    }
    // Panels count from 1 and rows from 0, so panel 2 is row 1.
    ListBoxConnections->setCurrentRow(SelectedSlot - 1);
}

void TfrmMain::SetConnectionView(int view) {
    // Any value other than 2 means the single view, so 0 or 7 becomes 1.
    ConnectionView = view == 2 ? 2 : 1;
    const bool list = ConnectionView == 2;
    ListBoxConnections->setVisible(list);
    for (QLabel* l :
         {LabDuration, PanelDauer, PanelCharges, LabStatus, PanelState, LabDispTln, LabCalledId}) {
        l->setVisible(!list);
    }
    miDisplaySingleCon->setChecked(!list);
    miDisplayListCon->setChecked(list);
    // Must come last: the list is filled only once ConnectionView is 2, and refreshTexts hides
    // LabDispTln again for an idle line after the loop has shown it.
    UpdateDisplay(GetActiveLineEntry());
}

}  // namespace korvane
