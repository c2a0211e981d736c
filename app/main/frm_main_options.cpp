// The options dialog and the update check, opened from the window: the options (menu item
// and button, mode 0) after the master user's password when the user-interface lock asks for
// one; after OK (or an apply before "Schließen") the window takes what changed: the phone
// book's numbers, the own number, the colour schemes, the audio controls and the mixer, the
// terminal restrictions, the caption, the display and the record switch.
#include <QAction>
#include <QInputDialog>

#include "app/main/frm_main.h"
#include "app/options/frm_check_update.h"
#include "app/options/frm_optionen.h"
#include "app/web_links.h"
#include "controls/qt_text.h"
#include "daemon/kv20_settings.h"

namespace korvane {
namespace {

constexpr std::uint32_t MSG_PASSWORD_TITLE = 44193;
constexpr std::uint32_t MSG_PASSWORD_PROMPT = 44194;

}  // namespace

bool TfrmMain::MasterUserConfirmed() {
    const TISDNDaemonProfessionalOptions& options = daemon_.Options();
    if (!options.GetEnabled() || options.TerminalPassword.empty()) {
        return true;
    }
    bool ok = false;
    const QString typed = RunModal([&] {
        return QInputDialog::getText(this, Text(MSG_PASSWORD_TITLE), Text(MSG_PASSWORD_PROMPT),
                                     QLineEdit::Password, QString(), &ok);
    });
    return ok && typed.compare(toQString(options.TerminalPassword), Qt::CaseInsensitive) == 0;
}

bool TfrmMain::ShowOptions(int mode) {
    auto* settings = dynamic_cast<TISDNDmnKV20Settings*>(&daemon_);
    if (settings == nullptr || !MasterUserConfirmed()) {
        return false;
    }
    TOptionsContext context{*settings, localize_, this, OnMonitorActive};
    TfrmOptionen dialog(context, themeManager_, this);
    dialog.DialogMode = static_cast<std::uint8_t>(mode);
    const bool ok = RunModal([&] { return dialog.exec(); }) == QDialog::Accepted;
    // "Übernehmen" then "Schließen" closes without OK, with the values applied all the same.
    if (ok || dialog.Applied()) {
        TakeOverOptions();
    }
    return ok;
}

void TfrmMain::TakeOverOptions() {
    if (RepaintPhoneBook) {
        RepaintPhoneBook();
    }
    UpdateMsnButton();
    LoadColorSchemes();
    UpdateAudioControls();
    ApplyTerminalRestrictions();
    rebuildCaption();  // the speech processor it names
    ConnectMixer();
    // A switch ticked during a call records that call at once, one unticked stops it.
    ApplyRecordingSwitch();
    UpdateDisplay(GetActiveLineEntry());
}

void TfrmMain::CheckForUpdate() {
    TfrmCheckUpdate dialog(loop_, localize_, TfrmCheckUpdate::ProgramSettings(), this);
    RunModal([&] { return dialog.exec(); });
}

void TfrmMain::buildOptionsItems(QMenu* language, QMenu* help) {
    language->addSeparator();
    QAction* options = addAction(language, "miEinstellungen", 0);
    connect(options, &QAction::triggered, this, [this] { ShowOptions(0); });
    // The speech processor's button: the options on the speech processor's page.
    OnSpeechProcessorOptions = [this] { ShowOptions(TfrmOptionen::dmSoundProcessor); };
    QAction* update = addAction(help, "miCheckForUpdate", 0);
    connect(update, &QAction::triggered, this, [this] { CheckForUpdate(); });
}

}  // namespace korvane
