// The command dispatcher of the telephone window: every call-control action of buttons,
// menus, keyboard and handset runs through ExecuteCommand with its command number, on the
// line of the selected line panel; and the number entry in JCBNr.
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/main/frm_clipboard_number.h"
#include "app/main/frm_main.h"
#include "controls/qt_text.h"
#include "daemon/line_data.h"
#include "daemon/settings_values.h"

namespace korvane {
namespace {

constexpr std::uint32_t MSG_PLEASE_DIAL = 44170;
constexpr int kPleaseDialSeconds = 20;
const QString kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "#"};

}  // namespace

bool TfrmMain::possible(const std::function<bool()>& ask) const {
    TDaemonEngine& engine = daemon_.Engine();
    engine.QueryMode = true;
    bool result = false;
    try {
        result = ask();
    } catch (...) {
        engine.QueryMode = false;
        throw;
    }
    engine.QueryMode = false;
    return result;
}

void TfrmMain::showPleaseDial(std::uint32_t line) {
    if (TDaemonLineData* data = daemon_.LineData(line)) {
        pleaseDialText_ = fromQString(Text(MSG_PLEASE_DIAL));
        data->ShowTimedText(pleaseDialText_, kPleaseDialSeconds);
    }
}

void TfrmMain::translatePleaseDial() {
    const std::string prompt = fromQString(Text(MSG_PLEASE_DIAL));
    if (!pleaseDialText_.empty()) {
        for (const std::uint32_t line : SlotLines) {
            if (TDaemonLineData* data = daemon_.LineData(line)) {
                data->ReplaceTimedText(pleaseDialText_, prompt);
            }
        }
    }
    pleaseDialText_ = prompt;
}

void TfrmMain::dialDigit(std::uint32_t line, const std::string& digit) {
    TDaemonEngine& engine = daemon_.Engine();
    switch (engine.GetLineState(line)) {
        case kLineIdle: {
            QLineEdit* edit = JCBNr->lineEdit();
            if (numberFromCall_ && !edit->hasFocus()) {
                JCBNr->setEditText(QString());  // a new number after a call's
            }
            numberFromCall_ = false;
            if (edit->hasFocus()) {
                edit->insert(toQString(digit));
            } else {
                JCBNr->setEditText(JCBNr->currentText() + toQString(digit));
            }
            break;
        }
        case kLineSetup:
            engine.LineDial(line, digit);
            break;
        case kLineConnected:
            if (engine.GetLine(line).CallKind() == 2) {
                engine.LineDial(line, digit);
            } else {
                engine.SendDTMF(line, digit, 100, 40, 0);
            }
            break;
        default:
            break;
    }
}

void TfrmMain::dial() {
    const std::string number = fromQString(JCBNr->currentText().trimmed());
    std::uint32_t line = GetActiveLineEntry();
    if (number.empty()) {
        return;
    }
    // In set-up the number goes out as further digits, when connected as DTMF, otherwise a
    // new call starts from the own number; the daemon may choose another free line, and
    // puts the number of a new call into its recent calls, which the box lists.
    daemon_.Engine().Dial(line, number);
}

void TfrmMain::ExecuteCommand(int command) {
    TDaemonEngine& engine = daemon_.Engine();
    const std::uint32_t line = GetActiveLineEntry();
    switch (command) {
        case cmdNone:
            break;
        case cmdDial:
            dial();
            break;
        case cmdHangUp:
            engine.HangUp(line, 0);
            break;
        case cmdAccept:
        case cmdReject:
            // The user answers the call, not the answering machine.
            if (engine.IsValidLine(line) && engine.IsScriptRunning(line)) {
                engine.StopScript(line);
            }
            engine.AnswerCall(line, command == cmdAccept ? 0 : 1, 0);
            break;
        case cmdPickUpFromAB:
            TakeOverFromAB(line);
            break;
        case cmdEnquiry: {
            const std::uint32_t other = GetOtherLine();
            if (possible([&] { return engine.Makeln(line, other); })) {
                engine.Makeln(line, other);
                SelectLineSlot(GetOtherSlot(), false);
            } else if (possible([&] { return engine.Hold(line); })) {
                engine.Hold(line);
                SelectLineSlot(GetOtherSlot(), false);
                showPleaseDial(GetActiveLineEntry());
            }
            break;
        }
        case cmdHold:
            engine.Hold(line);
            break;
        case cmdRetrieve:
            engine.Retrieve(line);
            break;
        case cmdSuspend:
        case cmdResume: {
            const std::string code =
                ReadSettingText(daemon_.SettingsStore(), "SuspendResumeCode", "0");
            command == cmdSuspend ? engine.Suspend(line, code) : engine.Resume(line, code);
            break;
        }
        case cmdBegin3Pty:
            engine.Begin3PTY(SlotLines[0], SlotLines[1]);
            break;
        case cmdEnd3Pty:
            engine.End3PTY(SlotLines[0]);
            break;
        case cmdECT:
            engine.ExplicitCallTransfer(SlotLines[0], SlotLines[1]);
            break;
        case cmdRedial: {
            std::uint32_t used = line;
            engine.DialRecent(used);  // the newest recent call; none dials nothing
            break;
        }
        case cmdClear:
            if (JCBNr->isEnabled()) {  // the number of a call under way stays
                QString text = JCBNr->currentText();
                text.chop(1);
                JCBNr->setEditText(text);
                numberFromCall_ = false;
            }
            break;
        default:
            if (command >= cmdDigit0 && command <= cmdHash && engine.IsValidLine(line)) {
                dialDigit(line, fromQString(kDigits[command - cmdDigit0]));
            }
            break;
    }
    if (TDaemonLineData* data = daemon_.LineData(GetActiveLineEntry());
        data != nullptr && data->TimedTextActive != 0 && command != cmdEnquiry &&
        command != cmdNone) {
        data->ClearTimedText();  // the next key press ends "please dial" on its own line
    }
    UpdateDisplay(GetActiveLineEntry());
}

int TfrmMain::KeyToCommand(int key, Qt::KeyboardModifiers modifiers) const {
    const Qt::KeyboardModifiers plain = modifiers & ~Qt::KeypadModifier;
    if (plain == Qt::NoModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            return cmdDigit0 + (key - Qt::Key_0);
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (commandButtons_[cmdDial]->isVisible()) {
                return cmdDial;
            }
            return commandButtons_[cmdPickUpFromAB]->isVisible() ? cmdPickUpFromAB : cmdAccept;
        }
        if (key == Qt::Key_Escape) {
            return commandButtons_[cmdReject]->isVisible() ? cmdReject : cmdHangUp;
        }
        if (key == Qt::Key_NumberSign) {
            return cmdHash;
        }
        if (key == Qt::Key_Backspace) {
            return cmdClear;
        }
    }
    if (key == Qt::Key_Asterisk && (plain == Qt::NoModifier || plain == Qt::ShiftModifier)) {
        return cmdStar;
    }
    return cmdNone;
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    int command = KeyToCommand(event->key(), event->modifiers());
    if (command >= cmdDial && command <= cmdReject && !commandButtons_.at(command)->isEnabled()) {
        command = cmdNone;
    }
    if (command == cmdNone) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    ExecuteCommand(command);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ClientArea && event->type() == QEvent::Paint) {
        paintBackground(ClientArea);
        return false;  // the client area's own painting is empty; children paint themselves
    }
    // The box is its line edit's focus proxy: its focus events come to the box.
    if (JCBNr != nullptr && (watched == JCBNr || watched == JCBNr->lineEdit())) {
        numberBoxEvent(event);
    }
    // Enter in the number box dials (or accepts); the box itself does nothing with it.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            key->key() == Qt::Key_Escape) {
            keyPressEvent(key);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::NumberFromClipboard() {
    TfrmClipboardNumber dialog(loop_, localize_, this);
    if (RunModal([&] { return dialog.exec(); }) == QDialog::Accepted) {
        JCBNr->setEditText(dialog.NumberText);
        numberFromCall_ = false;
    }
}

}  // namespace korvane
