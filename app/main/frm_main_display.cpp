// The display of the telephone window: the call of the selected line panel (state,
// duration, charges, caller, called own number, a timed message, the logo when idle), taken
// kind by kind as the daemon announces the line's changes, and which call-control buttons
// are enabled and shown, as the CAPI engine answers in its query mode.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "app/main/frm_main.h"
#include "controls/color_qt.h"
#include "controls/qt_text.h"
#include "daemon/line_data.h"
#include "daemon/settings_values.h"

namespace korvane {
namespace {

constexpr std::uint32_t MSG_ENQUIRY_NEEDS_TWO = 44171;
constexpr std::uint32_t MSG_LINE = 44173;
constexpr std::uint32_t MSG_IDLE = 44174;

}  // namespace

void TfrmMain::UpdateDisplay(std::uint32_t line) {
    if (!handlingListClick_) {
        ListBoxConnections->viewport()->update();
    }
    // A message about the other panel's line refreshes the selected panel.
    const std::uint32_t shown = GetActiveLineEntry();
    TDaemonEngine& engine = daemon_.Engine();
    const bool valid = engine.IsValidLine(shown);
    auto enable = [&](int command, bool on) {
        if (QPushButton* b = commandButtons_.at(command)) {
            b->setEnabled(on);
        }
        if (QAction* a = commandActions_.at(command)) {
            a->setEnabled(on);
        }
    };
    const std::uint32_t one = SlotLines[0], two = SlotLines[1];
    enable(cmdDial, valid && possible([&] { return engine.MakeCall(shown, 0); }));
    enable(cmdHangUp, valid && possible([&] { return engine.HangUp(shown, 0); }));
    enable(cmdAccept, valid && possible([&] { return engine.AnswerCall(shown, 0, 0); }));
    enable(cmdReject, valid && possible([&] { return engine.AnswerCall(shown, 1, 0); }));
    enable(cmdPickUpFromAB, valid && CanTakeOverFromAB(shown));
    enable(cmdHold, valid && possible([&] { return engine.Hold(shown); }));
    enable(cmdRetrieve, valid && possible([&] { return engine.Retrieve(shown); }));
    const std::string code = ReadSettingText(daemon_.SettingsStore(), "SuspendResumeCode", "0");
    enable(cmdSuspend, valid && possible([&] { return engine.Suspend(shown, code); }));
    enable(cmdResume, valid && possible([&] { return engine.Resume(shown, code); }));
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
    // The take-over from the answering machine stands in the dial button's place.
    const bool takeOver = !incoming && commandButtons_[cmdPickUpFromAB]->isEnabled();
    commandButtons_[cmdAccept]->setVisible(incoming);
    commandButtons_[cmdReject]->setVisible(incoming);
    commandButtons_[cmdDial]->setVisible(!incoming && !takeOver);
    commandButtons_[cmdPickUpFromAB]->setVisible(takeOver);
    commandButtons_[cmdHangUp]->setVisible(!incoming);
    for (int c : {cmdDial, cmdHangUp, cmdAccept, cmdReject, cmdPickUpFromAB}) {
        commandActions_[c]->setVisible(commandButtons_[c]->isVisibleTo(this));
    }
    updateRecordingCommands(shown);
    updateSendFileCommands(shown);
    refreshTexts(shown);
    UpdateMsnButton();
    UpdateSpeedDialKeys();
    bringToFrontOnCall(line);
    keepLockedMenusDisabled();
}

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

namespace {

// The remote party of a call: its name, else the number as the line data describe it.
std::string remoteParty(const TDaemonLineData& data, const std::string& remoteDigits) {
    for (const std::string* text : {&data.DisplayName, &data.CallerName, &data.DescribedNumber,
                                    &data.PlainNumberText, &data.DialledText}) {
        if (!text->empty()) {
            return *text;
        }
    }
    return remoteDigits;
}

// The called own number: its name, else the number.
const std::string& calledOwnNumber(const TDaemonLineData& data) {
    return !data.MsnName.empty() ? data.MsnName : data.OwnNumberText;
}

}  // namespace

void TfrmMain::refreshTexts(std::uint32_t line) {
    LabLine->setText(toQString(TComponentEx::ModuleResText(localize_.GetResModule(), MSG_LINE,
                                                           std::to_string(SelectedSlot))));
    TDaemonLineData* data = daemon_.LineData(line);
    TDaemonEngine& engine = daemon_.Engine();
    if (data == nullptr || !engine.IsValidLine(line)) {
        for (QLabel* l : {PanelState, PanelDauer, PanelCharges, LabCalledId}) {
            l->clear();
        }
        showNumberOfPanel(QString());
        LabDispTln->hide();
        lineIdle_ = true;
        hideTimedMessage();
        return;
    }
    const bool idle = engine.GetLineState(line) == kLineIdle;
    lineIdle_ = idle;
    LabDispTln->setVisible(!idle);
    if (!idle && engine.GetLine(line).IsIncomingCall() && engine.GetLineState(line) == kLineSetup) {
        const std::string& own = calledOwnNumber(*data);
        LabCalledId->setText(
            toQString(own.empty() ? data->StateText : data->StateText + "\n" + own));
    } else {
        LabCalledId->clear();
    }
    const QString remote = idle ? QString() : toQString(engine.GetLine(line).RemoteNumber().Digits);
    if (!showNumberOfPanel(remote) && !idle && !remote.isEmpty() &&
        !JCBNr->lineEdit()->hasFocus()) {
        showCallNumber(remote);  // a call under way on the panel, unless the user types
    }
    // The texts come kind by kind, as the daemon announces a change; the timed text is not
    // among the kinds re-announced, so it is taken as it stands (the panel may have changed).
    data->NotifyAllChanged(true);
    if (ConnectionView == 1) {
        if (data->TimedTextActive != 0) {
            showTimedMessage(toQString(data->TimedText));
        } else {
            hideTimedMessage();
        }
    }
    applyLogoRule();
}

// The number box shows the selected panel's call: when another panel is selected (an
// enquiry holds the call and selects the free panel) it takes that panel's number, empty for
// a panel without a call, so that a number typed there is dialled as it stands. The box of
// the same panel keeps what it shows, the number of a call just ended too, for a new dial.
bool TfrmMain::showNumberOfPanel(const QString& remote) {
    if (SelectedSlot == numberBoxSlot_) {
        return false;
    }
    numberBoxSlot_ = SelectedSlot;
    showCallNumber(remote);
    return true;
}

void TfrmMain::showCallNumber(const QString& remote) {
    JCBNr->setEditText(remote);
    numberFromCall_ = !remote.isEmpty();
}

void TfrmMain::ShowCharges(std::uint32_t line) {
    const TDaemonLineData* data = daemon_.LineData(line);
    if (data != nullptr && line == GetActiveLineEntry()) {
        PanelCharges->setText(toQString(data->ChargeTextValue));
    }
}

void TfrmMain::LineDataChanged(std::uint32_t line, std::uint32_t kind) {
    if (kind == kLineDataEnd) {
        ListBoxConnections->viewport()->update();
        return;
    }
    // The display shows the selected panel's call only: a change on the other panel's line
    // reaches the connection list (above), never the texts of the call the user sees.
    TDaemonLineData* data = daemon_.LineData(line);
    if (data == nullptr || line != GetActiveLineEntry()) {
        return;
    }
    TDaemonEngine& engine = daemon_.Engine();
    switch (kind) {
        case kLineDataNumbers:
            LabDispTln->setText(toQString(remoteParty(
                *data,
                engine.IsValidLine(line) ? engine.GetLine(line).RemoteNumber().Digits : "")));
            break;
        case kLineDataTime2:
            PanelDauer->setText(toQString(data->TimeText1));
            break;
        case kLineDataCharge:
            PanelCharges->setText(toQString(data->ChargeTextValue));
            break;
        case kLineDataState: {
            QString state = toQString(data->StateText);
            if (state.isEmpty() && engine.IsValidLine(line) &&
                engine.GetLineState(line) == kLineIdle) {
                state = Text(MSG_IDLE);
            }
            PanelState->setText(state);
            // The highlight is red; otherwise the state takes the display's text colour.
            QPalette palette = PanelState->palette();
            palette.setColor(QPalette::WindowText, data->StateTextFlag
                                                       ? QColor(0xFF, 0x00, 0x00)
                                                       : toQColor(displayScheme_.TextColor()));
            PanelState->setPalette(palette);
            break;
        }
        case kLineDataTimedShown:
            if (ConnectionView == 1) {
                showTimedMessage(toQString(data->TimedText));
            }
            break;
        case kLineDataTimedRemoved:
            if (ConnectionView == 1) {
                hideTimedMessage();
            }
            break;
        default:
            break;
    }
}

void TfrmMain::showTimedMessage(const QString& text) {
    timedMessageShown_ = true;
    applyLogoRule();
    for (QLabel* l : {PanelState, PanelDauer, PanelCharges, LabStatus, LabDuration, LabCalledId}) {
        l->hide();
    }
    LabMessage->setText(text);
    LabMessage->show();
}

void TfrmMain::hideTimedMessage() {
    timedMessageShown_ = false;
    applyLogoRule();
    LabMessage->hide();
    if (ConnectionView == 1) {
        for (QLabel* l : {LabCalledId, PanelDauer, PanelCharges, LabDuration}) {
            l->show();
        }
        // A file's progress keeps the place of the state line.
        LabStatus->setVisible(progressLine_ == 0);
        PanelState->setVisible(progressLine_ == 0);
    }
}

void TfrmMain::applyLogoRule() {
    ImgIP->setVisible(lineIdle_ && !timedMessageShown_);
}

TConnectionRow TfrmMain::ConnectionRow(int slot) const {
    TConnectionRow row;
    row.panel = slot;
    const std::uint32_t line = SlotLines.at(slot == 2 ? 1 : 0);
    TDaemonEngine& engine = daemon_.Engine();
    const TDaemonLineData* data = daemon_.LineData(line);
    if (data == nullptr || !engine.IsValidLine(line)) {
        return row;
    }
    const std::uint8_t state = engine.GetLineState(line);
    row.valid = true;
    row.idle = state == kLineIdle;
    row.connected = state == kLineConnected;
    row.stateText = toQString(data->StateText);
    if (row.stateText.isEmpty() && row.idle) {
        row.stateText = Text(MSG_IDLE);
    }
    row.timedText = toQString(data->TimedText);
    row.timedActive = data->TimedTextActive != 0;
    row.duration = toQString(data->TimeText1);
    row.charges = toQString(data->ChargeTextValue);
    if (!row.idle) {
        row.remoteName = toQString(remoteParty(*data, engine.GetLine(line).RemoteNumber().Digits));
        row.calledMsn = toQString(calledOwnNumber(*data));
    }
    row.sendingFile = progressLine_ != 0 && progressLine_ == line;
    return row;
}

}  // namespace korvane
